// SPDX-License-Identifier: Apache-2.0
#include "fleet/TextOrder.h"

#include "service/Prefetch.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>

// A collation key costs far more to make than to compare, and a column of
// 100,000 distinct texts (plates, mobiles, times) spends most of its first
// sort making them. Many columns never need them: the collator orders their
// texts exactly as it orders their bytes.
//
// Under the grid's collator (Chinese rules at secondary strength, so case is
// ignored; punctuation and spaces are not ignorable) printable ASCII texts
// compare character by character on their primary weights, digits before
// letters, a text before any longer text it begins. Two such texts whose
// punctuation stands at the same places (the same "shape": a letter or digit
// where the other has one, the same mark where the other has a mark) first
// differ at a letter or digit in both, or where the shorter ends; there the
// collator and the bytes (letters folded to one case) agree. So the times
// "yyyy-mm-dd hh:nn:ss", the mobiles and a column of plain codes are
// ordered as bytes.
//
// A plate adds one ideograph in front ("京A12345"). Every unified ideograph
// has a place of its own in pinyin order, so texts that begin with different
// ones are ordered by them whatever follows, and texts that begin with the
// same one are ordered by the rest. The few distinct leading ideographs are
// ranked by the collator itself; the rest are bytes again.
//
// A column with any other text (Chinese beyond the first character, other
// scripts, mixed shapes, a leading ideograph in some texts only) is ordered
// by collation keys, one per distinct text.

namespace {

constexpr std::size_t kPackedBytes = 24;

// The unified ideographs of the basic plane and its first extension: the
// ones pinyin order gives a single weight each.
bool IsUnifiedIdeograph(char32_t c) {
    return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF);
}
constexpr char32_t kFirstIdeograph = 0x3400;
constexpr char32_t kIdeographSpan = 0xA000 - kFirstIdeograph;

bool IsPrintableAscii(unsigned char c) {
    return c >= 0x20 && c <= 0x7E;
}

bool IsAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

unsigned char Folded(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// A text as a leading ideograph (0 for none) and a printable ASCII tail;
// nothing for a text that is not so.
struct Split {
    char32_t lead = 0;
    std::string_view tail;
};

std::optional<Split> SplitText(std::string_view text) {
    Split split;
    if (!text.empty() && static_cast<unsigned char>(text[0]) >= 0x80) {
        // Every unified ideograph takes three bytes of UTF-8.
        if (text.size() < 3) {
            return std::nullopt;
        }
        const auto b0 = static_cast<unsigned char>(text[0]);
        const auto b1 = static_cast<unsigned char>(text[1]);
        const auto b2 = static_cast<unsigned char>(text[2]);
        if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) {
            return std::nullopt;
        }
        const char32_t c = (char32_t{b0 & 0x0Fu} << 12) | (char32_t{b1 & 0x3Fu} << 6) | char32_t{b2 & 0x3Fu};
        if (!IsUnifiedIdeograph(c)) {
            return std::nullopt;
        }
        split.lead = c;
        text.remove_prefix(3);
    }
    for (const char c : text) {
        if (!IsPrintableAscii(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    split.tail = text;
    return split;
}

// Whether every tail seen so far has its punctuation at the same places:
// each tail's shape is a beginning of the longest one's.
class ShapeCheck {
public:
    bool add(std::string_view tail) {
        const std::size_t common = std::min(tail.size(), m_shape.size());
        for (std::size_t i = 0; i < common; ++i) {
            if (shapeOf(tail[i]) != m_shape[i]) {
                return false;
            }
        }
        for (std::size_t i = common; i < tail.size(); ++i) {
            m_shape.push_back(shapeOf(tail[i]));
        }
        return true;
    }

private:
    static char shapeOf(char c) { return IsAlnum(static_cast<unsigned char>(c)) ? 'x' : c; }
    std::string m_shape;
};

QString OneCharacter(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// The first and the last printable ASCII character in collation order: the
// least and the greatest a tail can begin with.
const std::pair<QString, QString>& TailBounds() {
    static const std::pair<QString, QString> bounds = [] {
        QString all;
        for (char16_t c = 0x20; c <= 0x7E; ++c) {
            all.append(QChar(c));
        }
        const QCollator& collator = GridCollator();
        const auto [least, greatest] = std::minmax_element(
            all.begin(), all.end(), [&](QChar a, QChar b) { return collator.compare(QString(a), QString(b)) < 0; });
        return std::pair(QString(*least), QString(*greatest));
    }();
    return bounds;
}

// Ranks (from 1) of the distinct leading ideographs in pinyin order, written
// into `rank` by ideograph; false when the collator does not keep texts that
// begin with different ones apart, so bytes cannot stand in for it.
bool RankLeads(const std::vector<char32_t>& leads, std::vector<std::uint32_t>& rank) {
    std::vector<QString> texts;
    texts.reserve(leads.size());
    for (const char32_t c : leads) {
        texts.push_back(OneCharacter(c));
    }
    std::vector<std::size_t> sorted(leads.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    const QCollator& collator = GridCollator();
    std::sort(sorted.begin(), sorted.end(),
              [&](std::size_t a, std::size_t b) { return collator.compare(texts[a], texts[b]) < 0; });
    const auto& [least, greatest] = TailBounds();
    std::uint32_t current = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        if (k == 0) {
            current = 1;
        } else {
            const QString& before = texts[sorted[k - 1]];
            const QString& here = texts[sorted[k]];
            if (collator.compare(before, here) != 0) {
                // Whatever follows, the one before stays before.
                if (collator.compare(before + greatest, here + least) >= 0) {
                    return false;
                }
                ++current;
            }
        }
        rank[leads[sorted[k]] - kFirstIdeograph] = current;
    }
    return true;
}

struct Entry {
    std::uint32_t lead = 0; // the leading ideograph's rank, 0 for none
    std::uint32_t index = 0;
    // The tail's first kPackedBytes bytes, folded, big-endian, zero-padded:
    // compared as numbers they compare as the bytes do, and a tail that
    // ends sorts before any that goes on.
    std::array<std::uint64_t, kPackedBytes / 8> packed{};
};

} // namespace

std::optional<TTextOrder> OrderTextsAsBytes(const std::vector<std::string_view>& texts) {
    const std::size_t n = texts.size();
    std::vector<std::string_view> tails(n);
    std::vector<Entry> entries(n);
    std::vector<char32_t> leads;
    std::vector<std::uint32_t> leadRank;
    bool withLead = false;
    bool withoutLead = false;
    bool longTails = false;
    ShapeCheck shapes;
    // One pass over the texts, each looked at, checked and packed while it
    // is in the cache: they lie in the vehicles, all over the heap.
    for (std::size_t i = 0; i < n; ++i) {
        constexpr std::size_t kAhead = 16;
        if (i + kAhead < n) {
            Halvek::Prefetch(texts[i + kAhead].data());
        }
        Entry& e = entries[i];
        e.index = static_cast<std::uint32_t>(i);
        if (texts[i].empty()) {
            continue; // before every other text, under either rule
        }
        const std::optional<Split> split = SplitText(texts[i]);
        if (!split || !shapes.add(split->tail)) {
            return std::nullopt;
        }
        const std::string_view tail = split->tail;
        tails[i] = tail;
        longTails = longTails || tail.size() > kPackedBytes;
        const std::size_t packed = std::min(tail.size(), kPackedBytes);
        for (std::size_t k = 0; k < packed; ++k) {
            e.packed[k / 8] |= std::uint64_t{Folded(static_cast<unsigned char>(tail[k]))} << (56 - 8 * (k % 8));
        }
        if (split->lead == 0) {
            withoutLead = true;
            continue;
        }
        withLead = true;
        e.lead = split->lead; // the ideograph for now, its rank below
        if (leadRank.empty()) {
            leadRank.assign(kIdeographSpan, 0);
        }
        std::uint32_t& seen = leadRank[split->lead - kFirstIdeograph];
        if (seen == 0) {
            seen = 1;
            leads.push_back(split->lead);
        }
    }
    // Ideographs sort before Latin letters but after digits: a column that
    // mixes the two kinds is not bytes.
    if (withLead && withoutLead) {
        return std::nullopt;
    }
    if (withLead) {
        if (!RankLeads(leads, leadRank)) {
            return std::nullopt;
        }
        for (Entry& e : entries) {
            if (e.lead != 0) {
                e.lead = leadRank[e.lead - kFirstIdeograph];
            }
        }
    }
    // Past the packed bytes; only texts longer than them get here.
    const auto compareRest = [&](const Entry& a, const Entry& b) {
        if (!longTails) {
            return 0;
        }
        const std::string_view ta = tails[a.index];
        const std::string_view tb = tails[b.index];
        const std::size_t common = std::min(ta.size(), tb.size());
        for (std::size_t k = kPackedBytes; k < common; ++k) {
            const unsigned char ca = Folded(static_cast<unsigned char>(ta[k]));
            const unsigned char cb = Folded(static_cast<unsigned char>(tb[k]));
            if (ca != cb) {
                return ca < cb ? -1 : 1;
            }
        }
        // A text before any longer one it begins.
        return ta.size() == tb.size() ? 0 : ta.size() < tb.size() ? -1 : 1;
    };
    // Negative, zero or positive as text a sorts before, with or after b.
    const auto compare = [&](const Entry& a, const Entry& b) {
        if (a.lead != b.lead) {
            return a.lead < b.lead ? -1 : 1;
        }
        for (std::size_t w = 0; w < a.packed.size(); ++w) {
            if (a.packed[w] != b.packed[w]) {
                return a.packed[w] < b.packed[w] ? -1 : 1;
            }
        }
        return compareRest(a, b);
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int c = compare(a, b);
        return c != 0 ? c < 0 : a.index < b.index; // equal texts keep their given order
    });

    TTextOrder order;
    order.ascending.resize(n);
    order.group.resize(n);
    int group = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k > 0 && compare(entries[k - 1], entries[k]) != 0) {
            ++group;
        }
        order.ascending[k] = static_cast<int>(entries[k].index);
        order.group[entries[k].index] = group;
    }
    return order;
}

namespace {

// The distinct texts of a column, each numbered from 0 in the order first
// met. An open table of their hashes: the general maps hash and compare
// every text byte by byte through calls, which cost more than the rest of
// a few-valued column's sort.
class DistinctTexts {
public:
    int idOf(std::string_view text) {
        if ((m_texts.size() + 1) * 2 > m_slots.size()) {
            grow();
        }
        const std::uint64_t hash = HashOf(text);
        for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            Slot& slot = m_slots[at];
            if (slot.id < 0) {
                slot = {hash, static_cast<int>(m_texts.size())};
                m_texts.push_back(text);
                return slot.id;
            }
            if (slot.hash == hash) {
                const std::string_view held = m_texts[static_cast<std::size_t>(slot.id)];
                // Texts made by the program (a status, a model name) are
                // the very same bytes.
                if ((held.data() == text.data() && held.size() == text.size()) || held == text) {
                    return slot.id;
                }
            }
        }
    }
    const std::vector<std::string_view>& texts() const { return m_texts; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        int id = -1;
    };
    static std::uint64_t Mixed(std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 32);
    }
    static std::uint64_t HashOf(std::string_view text) {
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
        std::size_t i = 0;
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, 8);
            h = Mixed(h, word);
        }
        if (i < text.size()) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + i, text.size() - i);
            h = Mixed(h, word);
        }
        h *= 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }
    void grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
        m_mask = m_slots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.id >= 0) {
                std::size_t at = slot.hash & m_mask;
                while (m_slots[at].id >= 0) {
                    at = (at + 1) & m_mask;
                }
                m_slots[at] = slot;
            }
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::string_view> m_texts;
};

} // namespace

const QCollator& GridCollator() {
    static const QCollator collator = [] {
        QCollator made{QLocale(QLocale::Chinese, QLocale::China)};
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        return made;
    }();
    return collator;
}

TTextOrder OrderTextsByCollator(const std::vector<std::string_view>& texts) {
    const std::size_t n = texts.size();
    // Equal texts share one key, and many columns (status, flow, model
    // names, drivers) have few distinct texts.
    DistinctTexts distinctTexts;
    std::vector<int> distinctOf(n);
    for (std::size_t i = 0; i < n; ++i) {
        constexpr std::size_t kAhead = 16;
        if (i + kAhead < n) {
            Halvek::Prefetch(texts[i + kAhead].data());
        }
        distinctOf[i] = distinctTexts.idOf(texts[i]);
    }
    const std::vector<std::string_view>& distinct = distinctTexts.texts();
    const QCollator& collator = GridCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(distinct.size());
    for (const std::string_view text : distinct) {
        keys.push_back(collator.sortKey(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
    }
    std::vector<int> byKey(distinct.size());
    std::iota(byKey.begin(), byKey.end(), 0);
    std::sort(byKey.begin(), byKey.end(), [&](int a, int b) {
        return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
    });
    // Texts that differ only where the collator looks past them (case)
    // share a place.
    std::vector<int> place(distinct.size());
    int places = 0;
    for (std::size_t k = 0; k < byKey.size(); ++k) {
        const auto here = static_cast<std::size_t>(byKey[k]);
        if (k == 0 || keys[static_cast<std::size_t>(byKey[k - 1])].compare(keys[here]) != 0) {
            ++places;
        }
        place[here] = places - 1;
    }
    // Counting the texts per place and walking the places in order keeps
    // equal texts in their given order.
    TTextOrder order;
    order.group.resize(n);
    std::vector<int> start(static_cast<std::size_t>(places) + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int p = place[static_cast<std::size_t>(distinctOf[i])];
        order.group[i] = p;
        ++start[static_cast<std::size_t>(p) + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    order.ascending.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        order.ascending[static_cast<std::size_t>(start[static_cast<std::size_t>(order.group[i])]++)] =
            static_cast<int>(i);
    }
    return order;
}

TTextOrder OrderTexts(const std::vector<std::string_view>& texts) {
    if (std::optional<TTextOrder> bytes = OrderTextsAsBytes(texts)) {
        return std::move(*bytes);
    }
    return OrderTextsByCollator(texts);
}
