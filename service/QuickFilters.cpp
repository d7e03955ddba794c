// SPDX-License-Identifier: Apache-2.0
#include "service/QuickFilters.h"

#include "protocol/Signing.h"
#include "service/FleetStore.h"
#include "service/Prefetch.h"
#include "vehicle/Flow.h"
#include "vehicle/Regions.h"
#include "vehicle/Text.h"

#include <cstdint>
#include <unordered_set>

namespace Halvek {
namespace {

// The shape of "yyyy-mm-dd hh:nn:ss" by its separators: it runs for every
// vehicle, and a text of that length with those separators that is still no
// time (a service's garbage) can only land in the wrong one of the filters.
bool isTimestamp(const std::string& text) {
    return text.size() == 19 && text[4] == '-' && text[7] == '-' && text[10] == ' ' && text[13] == ':' &&
           text[16] == ':';
}

// Everything one filter change needs, made once per call: the day's first
// moment and the moment kNotLocatedHours back as texts (timestamps of this form
// order as their texts do), and the names that stand in the province.
class Test {
public:
    Test(const TQuickFilters& filters, const std::tm& now) : m_filters(filters) {
        std::tm local = now;
        const std::string nowText = FormatTimestamp(local);
        m_today = nowText.substr(0, 10);
        local.tm_isdst = -1;
        std::time_t seconds = std::mktime(&local);
        seconds -= static_cast<std::time_t>(kNotLocatedHours) * 60 * 60;
        std::tm before{};
        localtime_r(&seconds, &before);
        m_dayAgo = FormatTimestamp(before);
        if (const Zentra::Region* province = Zentra::FindRegionByName(filters.province);
            province != nullptr && Zentra::IsProvinceRow(*province)) {
            m_provinceNames.insert(province->name);
            for (const Zentra::Region& member : Zentra::ProvinceMembers(*province)) {
                m_provinceNames.insert(member.name);
            }
        }
    }

    bool passes(const TCar& car) {
        switch (m_filters.service) {
        case ServiceFilter::registered:
            if (car.locate_status != "1") {
                return false;
            }
            break;
        case ServiceFilter::unregistered:
            if (car.locate_status == "1") {
                return false;
            }
            break;
        case ServiceFilter::any:
            break;
        }
        if (m_filters.locate == LocateFilter::outsideFlow) {
            if (car.location.empty() || !Zentra::OutsideFlow(car.location, car.expected_flow)) {
                return false;
            }
        } else if (m_filters.locate != LocateFilter::any && !locatePasses(car.located_time)) {
            return false;
        }
        return m_filters.province.empty() || flowPasses(car.expected_flow);
    }

private:
    bool locatePasses(const std::string& time) const {
        if (m_filters.locate == LocateFilter::never) {
            return time.empty();
        }
        if (!isTimestamp(time)) {
            return false;
        }
        if (m_filters.locate == LocateFilter::today) {
            return time.compare(0, 10, m_today) == 0;
        }
        return time < m_dayAgo;
    }

    // A fleet has few distinct flow texts, and splitting one and looking up
    // its items costs several times a look into this table by the whole
    // text: each text is worked out once per call.
    bool flowPasses(const std::string& flow) {
        std::uint64_t hash = 14695981039346656037ULL; // FNV-1a
        for (const char c : flow) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        for (std::size_t slot = hash & kMemoMask;; slot = (slot + 1) & kMemoMask) {
            Memo& memo = m_memo[slot];
            if (memo.state == Memo::empty) {
                const bool passes = flowPassesUncached(flow);
                if (m_memoUsed < kMemoSlots / 2) {
                    memo = Memo{flow, passes ? Memo::yes : Memo::no};
                    ++m_memoUsed;
                }
                return passes;
            }
            if (memo.text == flow) {
                return memo.state == Memo::yes;
            }
        }
    }

    bool flowPassesUncached(std::string_view flow) const {
        if (flow.empty() || flow == Zentra::kWholeCountry) {
            return true;
        }
        // The items as SplitRegionItems gives them, without a list per
        // vehicle: this runs for every vehicle at every filter change.
        const std::string_view list = flow;
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = list.find(',', start);
            if (m_provinceNames.contains(Zentra::Trimmed(list.substr(start, comma - start)))) {
                return true;
            }
            if (comma == std::string_view::npos) {
                return false;
            }
            start = comma + 1;
        }
    }

    struct Memo {
        enum State : std::uint8_t { empty, yes, no };
        std::string_view text;
        State state = empty;
    };
    static constexpr std::size_t kMemoSlots = 4096;
    static constexpr std::size_t kMemoMask = kMemoSlots - 1;

    const TQuickFilters& m_filters;
    std::vector<Memo> m_memo = std::vector<Memo>(kMemoSlots);
    std::size_t m_memoUsed = 0;
    std::string m_today;
    std::string m_dayAgo;
    std::unordered_set<std::string_view> m_provinceNames;
};

} // namespace

TCarsView ShownCars(const TFleetStore& fleet, std::string_view text, std::optional<Zentra::CarField> field,
                    const TQuickFilters& filters, std::optional<std::tm> now) {
    TCarsView view = fleet.filter(text, field);
    if (filters.any()) {
        return view;
    }
    Test test(filters, now ? *now : LocalNow());
    std::vector<const TCar*>& cars = view.cars;
    const std::size_t count = cars.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Each vehicle and each of its longer texts is a heap object of its
        // own: asked for ahead, they have arrived by the time they are read.
        // A vehicle spans several cache lines: the lines of the texts the
        // filters read are asked for, not its first.
        constexpr std::size_t kAhead = 64;
        if (i + kAhead < count) {
            const TCar* far = cars[i + kAhead];
            Prefetch(&far->locate_status);
            Prefetch(&far->located_time);
            Prefetch(&far->expected_flow);
        }
        if (i + kAhead / 2 < count) {
            const TCar& ahead = *cars[i + kAhead / 2];
            Prefetch(ahead.located_time.data());
            Prefetch(ahead.expected_flow.data());
        }
        if (test.passes(*cars[i])) {
            cars[kept++] = cars[i];
        }
    }
    cars.resize(kept);
    return view;
}

std::vector<std::string_view> FlowProvinces() {
    std::vector<std::string_view> names;
    for (const Zentra::Region& row : Zentra::RegionTable()) {
        if (Zentra::IsProvinceRow(row)) {
            names.push_back(row.name);
        }
    }
    return names;
}

} // namespace Halvek
