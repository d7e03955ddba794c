// SPDX-License-Identifier: Apache-2.0
#include "server/Portal.h"

#include "protocol/Encoding.h"
#include "protocol/Wire.h"
#include "server/Accounts.h"
#include "server/Failures.h"
#include "server/Fleet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

namespace Halvek::Server {
namespace {

// The start page lists at most this many vehicles, the newest; the note above the table gives the
// full count when there are more.
constexpr int kFleetRows = 100;
constexpr int kTextRows = 20;
// Track page limit, passed to Fleet::track; the same points feed both the drawing and the table
// below it.
constexpr int kTrackPoints = 200;

// Splits on '&', then on the first '='. A pair with no '=' gets an empty value, and a pair whose
// name or value fails FormUrlDecode is dropped. For example, "a=1&a=2&b" gives a="1" and b="".
std::map<std::string, std::string> parseQuery(std::string_view raw) {
    std::map<std::string, std::string> out;
    while (!raw.empty()) {
        const std::size_t amp = raw.find('&');
        const std::string_view pair = raw.substr(0, amp);
        raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
        const std::size_t eq = pair.find('=');
        const auto name = FormUrlDecode(pair.substr(0, eq));
        const auto value = FormUrlDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (name && value)
            out.emplace(*name, *value); // the first occurrence counts
    }
    return out;
}

// Splits fen into whole yuan and two-digit fen. For example, 1234 gives "12.34" and 5 gives
// "0.05".
std::string yuan(std::int64_t fen) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld.%02lld", static_cast<long long>(fen / 100),
                  static_cast<long long>(fen % 100));
    return buffer;
}

// One decimal place for SVG coordinates, which keeps the points list short.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// The title is escaped here, but the body is inserted as it is, so callers must escape any text
// they put in it.
std::string page(std::string_view title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
           "</title><style>"
           "body{font-family:SimSun,'AR PL UMing CN',serif;margin:16px;color:#222;background:#f4f6f1}"
           "h1{font-size:20px;color:#4a5a3c}h2{font-size:16px;margin-top:24px}"
           "table{border-collapse:collapse;background:#fff}td,th{border:1px solid #c8d0bd;padding:3px 8px;"
           "font-size:13px;text-align:left}th{background:#97a38d;color:#fff}.note{color:#666;font-size:13px}"
           "svg{background:#fff;border:1px solid #c8d0bd}"
           "</style></head><body>\n" +
           body + "</body></html>\n";
}

// The status goes to the HTTP reply. The outcome is only the log tag, and several pages share
// status 404 with different tags.
PortalReply errorPage(int status, std::string_view outcome, std::string_view title, std::string_view text) {
    return {status, page(title, "<h1>" + EscapeHtml(title) + "</h1>\n<p>" + EscapeHtml(text) + "</p>\n"),
            std::string(outcome)};
}

// The link carries the caller's own token, so following it passes the same session check in
// handle.
std::string trackLink(const std::string& token, std::string_view plate) {
    return Wire::PortalLink(token, Wire::kTrackPage, plate, false);
}

// The points oldest first as a polyline, scaled from longitude and latitude
// (longitude shrunk by the cosine of the latitude, so the shape is not
// stretched), each city named once.
std::string trackSvg(const std::vector<TrackPoint>& newestFirst) {
    constexpr double kWidth = 720, kHeight = 420, kMargin = 40;
    // Reversed so the polyline runs oldest to newest and the last index is the newest point.
    std::vector<TrackPoint> points(newestFirst.rbegin(), newestFirst.rend());
    // Starting from the opposite extremes means the first point sets every bound.
    double minLon = 180, maxLon = -180, minLat = 90, maxLat = -90;
    for (const TrackPoint& p : points) {
        minLon = std::min(minLon, p.longitude);
        maxLon = std::max(maxLon, p.longitude);
        minLat = std::min(minLat, p.latitude);
        maxLat = std::max(maxLat, p.latitude);
    }
    // Degrees to radians at the middle latitude. At 60° the factor is 0.5, so a degree of
    // longitude is drawn half as wide as a degree of latitude.
    const double stretch = std::cos((minLat + maxLat) / 2 * 3.14159265358979 / 180);
    // At least half a degree each way, so one point or one city is not blown up.
    const double spanX = std::max((maxLon - minLon) * stretch, 0.5);
    const double spanY = std::max(maxLat - minLat, 0.5);
    // The smaller of the two scales, so both spans fit inside the 640 by 340 area left by the
    // margins. A lone point has both spans at 0.5, so the scale is min(1280, 680) = 680 and the
    // point lands at the centre (360, 210).
    const double scale = std::min((kWidth - 2 * kMargin) / spanX, (kHeight - 2 * kMargin) / spanY);
    const double midLon = (minLon + maxLon) / 2, midLat = (minLat + maxLat) / 2;
    auto x = [&](const TrackPoint& p) { return kWidth / 2 + (p.longitude - midLon) * stretch * scale; };
    // Latitude is subtracted because SVG y grows downward.
    auto y = [&](const TrackPoint& p) { return kHeight / 2 - (p.latitude - midLat) * scale; };

    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"420\" viewBox=\"0 0 720 "
                      "420\" role=\"img\" aria-label=\"轨迹图\">\n<polyline fill=\"none\" stroke=\"#e3521f\" "
                      "stroke-width=\"2\" points=\"";
    for (const TrackPoint& p : points)
        svg += number(x(p)) + "," + number(y(p)) + " ";
    svg += "\"/>\n";
    // A city label is drawn at the first, oldest, visit only; later visits get just a dot.
    std::set<std::string> named;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrackPoint& p = points[i];
        // The newest point is drawn larger and in a different colour.
        const bool latest = i + 1 == points.size();
        svg += "<circle cx=\"" + number(x(p)) + "\" cy=\"" + number(y(p)) + "\" r=\"" + (latest ? "6" : "3") +
               "\" fill=\"" + (latest ? "#c00" : "#4a5a3c") + "\"/>\n";
        if (named.insert(p.city).second)
            svg += "<text x=\"" + number(x(p) + 6) + "\" y=\"" + number(y(p) - 6) + "\" font-size=\"12\">" +
                   EscapeHtml(p.city) + "</text>\n";
    }
    return svg + "</svg>\n";
}

} // namespace

// Replaces the five characters that can end element text or a quoted attribute. For example, a<"b"
// becomes a&lt;&quot;b&quot;.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Only the one path is served. Every page needs a user token, and the page parameter then picks
// between the start page, the track page and a 404.
PortalReply Portal::handle(std::string_view path, std::string_view query) {
    if (path != Wire::kPortalLoginPath)
        return errorPage(404, "404", "页面不存在", "请从客户端打开门户页面。");
    const auto params = parseQuery(query);
    auto param = [&](std::string_view name) {
        const auto found = params.find(std::string(name));
        return found == params.end() ? std::string() : found->second;
    };
    const std::string token = param(Wire::kToken);
    // If session() throws Refusal, the default Session stays, and isUser decides the 403 below.
    Session session;
    try {
        session = m_accounts.session(token);
    } catch (const Refusal&) {
    }
    if (!session.isUser())
        return errorPage(403, "103", "登录已失效", "登录信息无效或已过期,请在客户端重新登录后再打开此页面。");

    const std::string pageName = param(Wire::kPortalPage);
    // Only the exact value "1" counts. Compact pages leave out the h1 heading.
    const bool compact = param(Wire::kPortalInClient) == "1";
    if (pageName.empty())
        return startPage(session.accountId, compact, token);
    if (pageName == Wire::kTrackPage)
        return trackPage(session.accountId, param(Wire::kPlate), compact);
    return errorPage(404, "404", "页面不存在", "没有这个页面。");
}

PortalReply Portal::startPage(std::int64_t accountId, bool compact, const std::string& token) {
    const AccountView account = m_accounts.account(accountId);
    // Counted separately from the listed rows, so the note can say how many are hidden.
    const std::int64_t total = m_fleet.count(accountId);
    std::string body = compact ? std::string() : "<h1>Halvek 车辆定位服务</h1>\n";
    body += "<h2>账户</h2>\n<table><tr><th>用户名</th><td>" + EscapeHtml(account.loginName) +
            "</td></tr><tr><th>公司名称</th><td>" + EscapeHtml(account.companyName) +
            "</td></tr><tr><th>联系电话</th><td>" + EscapeHtml(account.contactNumber) +
            "</td></tr><tr><th>账户余额</th><td>" + yuan(account.balanceFen) + " 元</td></tr></table>\n";

    body += "<h2>车队</h2>\n<p class=\"note\">共 " + std::to_string(total) + " 辆车";
    if (total > kFleetRows)
        body += ",以下是最新添加的 " + std::to_string(kFleetRows) + " 辆";
    body += "。</p>\n<table><tr><th>车牌号码</th><th>随车司机</th><th>随车手机</th><th>定位</th>"
            "<th>当前位置</th><th>定位时间</th><th></th></tr>\n";
    for (const StoredVehicle& row : m_fleet.newest(accountId, kFleetRows)) {
        const Vehicle& car = row.car;
        body += "<tr><td>" + EscapeHtml(car.plate_number) + "</td><td>" + EscapeHtml(car.driver_name) + "</td><td>" +
                EscapeHtml(car.locate_number) + "</td><td>" + (car.locate_status == "1" ? "已开通" : "未开通") +
                "</td><td>" + EscapeHtml(car.location) + "</td><td>" + EscapeHtml(car.located_time) +
                "</td><td><a href=\"" + EscapeHtml(trackLink(token, car.plate_number)) + "\">历史轨迹</a></td></tr>\n";
    }
    body += "</table>\n<h2>最近的短信</h2>\n";
    // Empty means no messages for this account, which gets a note instead of an empty table.
    const std::vector<TextMessage> texts = m_accounts.recentTexts(accountId, kTextRows);
    if (texts.empty()) {
        body += "<p class=\"note\">还没有发送过短信。</p>\n";
    } else {
        body += "<table><tr><th>时间</th><th>手机</th><th>内容</th></tr>\n";
        for (const TextMessage& t : texts)
            body += "<tr><td>" + EscapeHtml(t.sentAt) + "</td><td>" + EscapeHtml(t.mobile) + "</td><td>" +
                    EscapeHtml(t.text) + "</td></tr>\n";
        body += "</table>\n";
    }
    return {200, page("Halvek 车辆定位服务", body), "ok"};
}

PortalReply Portal::trackPage(std::int64_t accountId, const std::string& plate, bool compact) {
    // Looked up within this account only, so a plate from another account gives the 404 page.
    const std::optional<StoredVehicle> car = m_fleet.find(accountId, plate);
    if (!car)
        return errorPage(404, "302", "车辆不存在", "账户中没有车牌号码为 " + plate + " 的车辆。");
    const std::string title = plate + " 历史轨迹";
    std::string body = compact ? std::string() : "<h1>" + EscapeHtml(title) + "</h1>\n";
    const std::vector<TrackPoint> points = m_fleet.track(car->id, kTrackPoints);
    // A vehicle with no track points gets a note and no SVG, which also keeps trackSvg from
    // running on an empty list.
    if (points.empty()) {
        body += "<p class=\"note\">该车辆还没有定位记录。</p>\n";
        return {200, page(title, body), "ok"};
    }
    body += trackSvg(points);
    body += "<table><tr><th>定位时间</th><th>位置</th></tr>\n";
    for (const TrackPoint& p : points)
        body += "<tr><td>" + EscapeHtml(p.located_time) + "</td><td>" + EscapeHtml(p.place) + "</td></tr>\n";
    body += "</table>\n";
    return {200, page(title, body), "ok"};
}

} // namespace Halvek::Server
