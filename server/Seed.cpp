// SPDX-License-Identifier: Apache-2.0
#include "server/Seed.h"

#include "server/Accounts.h"
#include "server/Crypto.h"
#include "server/Fleet.h"
#include "server/Simulation.h"
#include "server/Sqlite.h"
#include "vehicle/Catalogue.h"
#include "vehicle/Regions.h"
#include "vehicle/VehicleRules.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace Halvek::Server {
namespace {

// splitmix64: a tiny, well-mixed generator whose sequence never changes
// between builds or platforms, unlike the standard distributions.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The result is in 0..n-1, and n must not be zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    // For example, chance(15) is true when below(100) gives one of 0..14, so 15 of the 100 values.
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    // The span must not be empty, since below() would then take a remainder by zero.
    template <class Span> const auto& pick(const Span& items) { return items[below(items.size())]; }

private:
    std::uint64_t m_state;
};

constexpr std::array<std::string_view, 40> kSurnames{"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
                                                     "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
                                                     "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯", "邓", "曹",
                                                     "彭", "曾", "肖", "田", "董", "袁", "潘", "于", "蒋", "蔡"};
constexpr std::array<std::string_view, 40> kGivenChars{"伟", "强", "磊", "军", "勇", "杰", "涛", "明", "超", "刚",
                                                       "平", "辉", "鹏", "华", "飞", "鑫", "波", "斌", "宇", "浩",
                                                       "凯", "健", "俊", "帆", "建", "国", "志", "海", "东", "林",
                                                       "峰", "龙", "亮", "成", "文", "春", "红", "丽", "芳", "霞"};
// Two of the eight entries are empty, so about a quarter of demo vehicles have no description.
constexpr std::array<std::string_view, 8> kRemarks{"", "长期合作车辆", "冷链专线", "周末可调度",
                                                   "", "司机经验丰富", "可接零担", "往返车优先"};
// Three-digit prefixes plus the eight digits from mobileFor make eleven-digit mobiles.
constexpr std::array<std::string_view, 13> kMobilePrefixes{"130", "131", "132", "133", "135", "136", "137",
                                                           "138", "139", "150", "158", "186", "189"};
// Plate letters as issued: I and O are never used.
constexpr std::string_view kPlateLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ";

// Multiplying by a number coprime to the modulus permutes 0..modulus-1, so
// distinct indexes give distinct, scattered-looking serial numbers.
std::uint64_t scatter(std::int64_t index, std::uint64_t modulus, std::uint64_t factor) {
    // The added 12345 keeps index 0 from mapping to 0. For example, scatter(0, 100000000, 48271)
    // is 12345.
    return (static_cast<std::uint64_t>(index) * factor + 12345) % modulus;
}

std::string plateFor(std::int64_t index) {
    const auto prefixes = Zentra::PlatePrefixes();
    // prefix x letter x five digits: 36 * 24 * 100000 combinations
    const std::uint64_t n = scatter(index, prefixes.size() * kPlateLetters.size() * 100000, 7919ull * 7);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%05llu", static_cast<unsigned long long>(n % 100000));
    const std::uint64_t rest = n / 100000;
    // The last five digits of n are the serial. The rest first picks the prefix by remainder, then
    // the letter by quotient. For index 0, n is 12345 and rest is 0, so the plate is the first
    // prefix, then 'A', then "12345".
    return std::string(prefixes[rest % prefixes.size()]) + kPlateLetters[rest / prefixes.size()] + digits;
}

std::string mobileFor(std::int64_t index) {
    char digits[12];
    std::snprintf(digits, sizeof digits, "%08llu", static_cast<unsigned long long>(scatter(index, 100000000, 48271)));
    // The prefix cycles with the index, and the eight digits come from scatter. For index 0, that
    // gives "130" + "00012345".
    return std::string(kMobilePrefixes[static_cast<std::size_t>(index) % kMobilePrefixes.size()]) + digits;
}

// An 18-character resident identity number with a correct check character.
std::string idNumber(Random& random) {
    const auto regions = Zentra::RegionTable();
    char body[18];
    // Six region digits, then year 1960–1999, month, a day of at most 28 (so every date exists)
    // and a three-digit sequence: seventeen characters, plus the terminator in body[18].
    std::snprintf(body, sizeof body, "%.6s%04zu%02zu%02zu%03zu", random.pick(regions).code.data(),
                  1960 + random.below(40), 1 + random.below(12), 1 + random.below(28), random.below(1000));
    return std::string(body, 17) + Zentra::IdNumberCheckChar(std::string_view(body, 17));
}

std::string flowFor(Random& random) {
    if (random.chance(15))
        return {}; // the whole country
    const auto regions = Zentra::RegionTable();
    std::string codes;
    const std::size_t count = 1 + random.below(3);
    for (std::size_t i = 0; i < count; ++i) {
        // A province stands for all its cities: it is left out when it shares
        // a city with what was picked before (or a city when its province was),
        // so that no code appears twice.
        const std::string area = Zentra::AreaCode(random.pick(regions).name);
        bool overlaps = false;
        // AreaCode's result is read as six-character codes joined by single commas, hence the step
        // of 7. A rejected pick is not redrawn, so a flow can end up with fewer codes than count.
        for (std::size_t at = 0; at < area.size() && !overlaps; at += 7)
            overlaps = codes.find(area.substr(at, 6)) != std::string::npos;
        if (overlaps)
            continue;
        if (!codes.empty())
            codes += ',';
        codes += area;
    }
    return codes;
}

std::string decimal(Random& random, double from, double to) {
    char buffer[16];
    // k runs over 0..999 and the divisor is 999, so both ends can be reached. For example, from
    // 2.2 to 2.55 with k = 500 gives 2.375…, printed as "2.4".
    std::snprintf(buffer, sizeof buffer, "%.1f", from + (to - from) * static_cast<double>(random.below(1000)) / 999.0);
    return buffer;
}

} // namespace

Vehicle DemoVehicle(std::int64_t index) {
    // Each index gets its own fixed stream. Every field draws from it in the order below, so
    // adding, removing or reordering a draw changes the later fields of every demo vehicle.
    Random random(0x5EEDull * 1000003ull + static_cast<std::uint64_t>(index));
    Vehicle v;
    v.plate_number = plateFor(index);
    v.locate_number = mobileFor(index);
    v.driver_name = std::string(random.pick(kSurnames)) + std::string(random.pick(kGivenChars));
    if (random.chance(60))
        v.driver_name += random.pick(kGivenChars);
    v.driver_gender = random.chance(92) ? "男" : "女";
    // idNumber takes its draws only when chosen, so this choice also shifts every draw after it.
    v.driver_id_number = random.chance(70) ? idNumber(random) : std::string();
    v.expected_flow = flowFor(random);
    v.model_1 = random.pick(Zentra::ModelGroupEntries(1)).code;
    v.model_2 = random.pick(Zentra::ModelGroupEntries(2)).code;
    if (random.chance(30))
        v.model_3 = random.pick(Zentra::ModelGroupEntries(3)).code;
    if (random.chance(70))
        v.model_4 = random.pick(Zentra::ModelGroupEntries(4)).code;
    v.length = random.pick(Zentra::LengthValues());
    v.tonnage = random.pick(Zentra::TonnageValues());
    if (random.chance(60)) {
        v.width = decimal(random, 2.2, 2.55);
        v.height = decimal(random, 2.4, 4.0);
        v.volume = decimal(random, 20, 120);
    }
    v.description = random.pick(kRemarks);

    v.locate_status = random.chance(35) ? "1" : "0";
    // About 35% of vehicles are marked as located, and 80% of those, about 28% overall, get a
    // position and time.
    if (v.locate_status == "1" && random.chance(80)) {
        // Step 0 here matches the step SeedDemo uses for the track point, so the listed place and
        // the first point agree.
        const Position position = SimulatePosition(v.plate_number, v.expected_flow, 0);
        v.location = position.place;
        // A fixed moment, so that the same count always gives the same fleet.
        char when[24];
        std::snprintf(when, sizeof when, "2024-05-%02zu %02zu:%02zu:%02zu", 1 + random.below(28), random.below(24),
                      random.below(60), random.below(60));
        v.located_time = when;
    }
    return v;
}

bool SeedDemo(Database& database, Fleet& fleet, std::int64_t count) {
    auto db = database.connection();
    std::int64_t accountId = 0;
    {
        Transaction tx(*db, Transaction::Write);
        // An existing demo account leaves the database as it is and skips forgetOrder.
        if (Accounts::findAccount(*db, kDemoLogin) != 0)
            return false;
        accountId = Accounts::insertAccount(*db, kDemoLogin, HashPassword(kDemoPassword), "演示物流有限公司",
                                            "13800000000", 10000);
        for (std::int64_t i = 0; i < count; ++i) {
            const Vehicle car = DemoVehicle(i);
            const std::int64_t id = Fleet::insert(*db, accountId, car);
            if (car.locate_status != "1")
                continue;
            // The locate fields are written separately after the insert. locate_count is 1 only
            // when there is a location, matching the single track point added below.
            db->prepare("UPDATE vehicles SET locate_status = '1', location = ?, located_time = ?, locate_count = ? "
                        "WHERE id = ?")
                .bind(car.location, car.located_time, car.location.empty() ? 0 : 1, id)
                .run();
            if (!car.location.empty()) {
                // Computed again because Vehicle keeps only the place text, not the coordinates or
                // city the track point needs.
                const Position p = SimulatePosition(car.plate_number, car.expected_flow, 0);
                Fleet::insertTrackPoint(*db, id, {car.located_time, p.longitude, p.latitude, p.city, p.place});
            }
        }
        tx.commit();
    }
    // Called after the transaction's scope has closed, and only when the account was created.
    fleet.forgetOrder(accountId);
    return true;
}

} // namespace Halvek::Server
