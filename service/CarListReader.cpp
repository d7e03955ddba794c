// SPDX-License-Identifier: Apache-2.0
#include "service/CarListReader.h"

#include "protocol/Reply.h"
#include "protocol/Wire.h"
#include "service/JsonEvents.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace Halvek {
namespace {

// The keys a listed vehicle must carry, each with the field it fills.
constexpr const auto& kListedKeys = Wire::kListedTexts;
constexpr std::uint32_t kAllKeys = (1u << kListedKeys.size()) - 1;

int listedKeyIndex(std::string_view key) {
    for (std::size_t i = 0; i < kListedKeys.size(); ++i) {
        if (kListedKeys[i].name == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string generalFormat(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// What a key of the envelope holds, as far as the reading cares.
enum class Kind { Missing, Null, Boolean, Number, String, Object, Array };

// A SAX handler that follows the envelope:
//   {"success":…, "result":{"total_results":…, "car_lists":[{…}, …]}, "error":{"code":…, "message":…}}
// and ignores every other member, however deep.
class PageReader final : public nlohmann::json_sax<Json> {
public:
    // Envelope members.
    Kind successKind = Kind::Missing;
    bool success = false;
    Kind resultKind = Kind::Missing;
    Kind errorKind = Kind::Missing;
    Kind totalKind = Kind::Missing;
    double total = 0.0;
    Kind listKind = Kind::Missing;
    Kind codeKind = Kind::Missing;
    Kind messageKind = Kind::Missing;
    std::string code;
    std::string message;
    // The vehicles, and whether any of them did not read whole.
    std::vector<std::unique_ptr<TCar>> cars;
    bool listBroken = false;

    bool null() override { return value(Kind::Null, nullptr, 0.0); }
    bool boolean(bool v) override {
        if (at(Frame::Top) && m_key == "success") {
            success = v;
        }
        return value(Kind::Boolean, nullptr, 0.0);
    }
    bool number_integer(number_integer_t v) override { return value(Kind::Number, nullptr, static_cast<double>(v)); }
    bool number_unsigned(number_unsigned_t v) override { return value(Kind::Number, nullptr, static_cast<double>(v)); }
    bool number_float(number_float_t v, const string_t&) override { return value(Kind::Number, nullptr, v); }
    bool string(string_t& v) override { return value(Kind::String, &v, 0.0); }
    bool binary(binary_t&) override { return value(Kind::Object, nullptr, 0.0); }

    bool start_object(std::size_t) override {
        Frame next = Frame::Other;
        if (m_frames.empty()) {
            next = Frame::Top;
        } else if (at(Frame::Top) && m_key == "result") {
            next = Frame::Result;
        } else if (at(Frame::Top) && m_key == "error") {
            next = Frame::Error;
        } else if (at(Frame::List)) {
            next = Frame::Car;
            m_car = std::make_unique<TCar>();
            m_seen = 0;
        }
        if (!m_frames.empty()) {
            record(Kind::Object);
        }
        m_frames.push_back(next);
        return true;
    }
    bool end_object() override {
        if (at(Frame::Car)) {
            if (m_seen == kAllKeys && !m_carBroken) {
                PrepareListedVehicle(*m_car);
                cars.push_back(std::move(m_car));
            } else {
                listBroken = true;
            }
            m_car.reset();
            m_carBroken = false;
        }
        m_frames.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        const bool list = at(Frame::Result) && m_key == Wire::kCarLists;
        if (!m_frames.empty()) {
            record(Kind::Array);
        }
        m_frames.push_back(list ? Frame::List : Frame::Other);
        return true;
    }
    bool end_array() override {
        m_frames.pop_back();
        return true;
    }
    bool key(string_t& k) override {
        m_key = k;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Frame { Top, Result, Error, List, Car, Other };

    bool at(Frame frame) const { return !m_frames.empty() && m_frames.back() == frame; }

    // The kind of the member just read, for the envelope's own members.
    void record(Kind kind) {
        if (at(Frame::Top)) {
            if (m_key == "success") {
                successKind = kind;
            } else if (m_key == "result") {
                resultKind = kind;
            } else if (m_key == "error") {
                errorKind = kind;
            }
        } else if (at(Frame::Result)) {
            if (m_key == Wire::kTotalResults) {
                totalKind = kind;
            } else if (m_key == Wire::kCarLists) {
                listKind = kind;
            }
        } else if (at(Frame::Error)) {
            if (m_key == "code") {
                codeKind = kind;
            } else if (m_key == "message") {
                messageKind = kind;
            }
        } else if (at(Frame::List)) {
            if (kind != Kind::Object) {
                listBroken = true; // an element that is not a vehicle
            }
        } else if (at(Frame::Car)) {
            const int index = listedKeyIndex(m_key);
            if (index >= 0 && kind != Kind::String && kind != Kind::Number) {
                m_carBroken = true;
            }
        }
    }

    bool value(Kind kind, std::string* text, double number) {
        record(kind);
        if (at(Frame::Result) && m_key == Wire::kTotalResults && kind == Kind::Number) {
            total = number;
        } else if (at(Frame::Error) && kind == Kind::String) {
            if (m_key == "code") {
                code = std::move(*text);
            } else if (m_key == "message") {
                message = std::move(*text);
            }
        } else if (at(Frame::Car) && (kind == Kind::String || kind == Kind::Number)) {
            const int index = listedKeyIndex(m_key);
            if (index >= 0) {
                std::string& field = (*m_car).*(kListedKeys[static_cast<std::size_t>(index)].member);
                // Copied, not moved: the parser then keeps reusing its buffer.
                if (kind == Kind::String) {
                    field.assign(*text);
                } else {
                    field = generalFormat(number);
                }
                m_seen |= 1u << index;
            }
        }
        return true;
    }

    std::vector<Frame> m_frames;
    std::string m_key;
    std::unique_ptr<TCar> m_car;
    std::uint32_t m_seen = 0;
    bool m_carBroken = false;
};

// Text members: a string, or empty for null or missing; anything else spoils the reply.
bool textReadable(Kind kind) {
    return kind == Kind::String || kind == Kind::Null || kind == Kind::Missing;
}

} // namespace

void ReadCarListPage(std::string_view body, int page_no, TCars& page, THalvekResult& outcome) {
    outcome = NetworkFailure();
    PageReader reader;
    // The top level must be an object; the reader accepts any JSON value.
    // It stops at the nesting cap before going any deeper.
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || body[first] != '{' || !ReadJsonEvents(body, reader, kMaxJsonDepth)) {
        return;
    }
    if (reader.successKind != Kind::Missing && reader.successKind != Kind::Boolean) {
        return;
    }
    if (!reader.success) {
        if (reader.errorKind == Kind::Object && textReadable(reader.codeKind) && textReadable(reader.messageKind)) {
            outcome = THalvekResult{false, std::move(reader.code), std::move(reader.message), {}, false};
        }
        return; // a refusal: the page stays empty
    }
    if (reader.resultKind != Kind::Object) {
        return;
    }
    if (reader.totalKind == Kind::Number) {
        // Clamped both ways before the conversion: a hostile 1e300 or -1e300
        // does not fit a long long, and converting it would be undefined.
        constexpr double kLimit = 1e15;
        page.total_results = static_cast<long long>(std::clamp(reader.total, -kLimit, kLimit));
    } else if (reader.totalKind != Kind::Null && reader.totalKind != Kind::Missing) {
        return;
    }
    if (static_cast<long long>(page_no - 1) * kPageSize < page.total_results) {
        if (reader.listKind != Kind::Array || reader.listBroken) {
            return; // the page keeps its total and no list
        }
        page.cars = std::move(reader.cars);
    }
    outcome = THalvekResult{true, {}, {}, {}, false};
}

} // namespace Halvek
