// Building the font of shared-glyph characters from the tables of a TrueType font.
#include "send/print_symbol_font.h"

#include <algorithm>
#include <optional>

namespace brl {

namespace {

// Cuts chosen glyphs out of a TrueType font, given as raw table bytes, and packs them into a small
// font of their own. Once SourceGlyphs::Valid has passed, GlyphSet takes glyph 0 and then the
// requested ones, and a glyph's place in that set is its new number. BuildSharedGlyphFont writes
// outlines, offsets and metrics in that order, patches the counts in copies of the source's
// tables, and Assemble puts the directory in front. Numbers are big-endian throughout, and a read
// past the end of a table gives 0.
std::uint16_t U16(const std::string& data, std::size_t at)
{
    return at + 2 <= data.size()
               ? static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]))
               : 0;
}

std::uint32_t U32(const std::string& data, std::size_t at)
{
    return static_cast<std::uint32_t>(U16(data, at)) << 16 | U16(data, at + 2);
}

// Overwrites two bytes without a range check: `at + 1` must lie inside the string. For head, hhea
// and maxp the sizes tested in SourceGlyphs::Valid ensure it.
void PutU16(std::string& data, std::size_t at, std::uint32_t value)
{
    data[at] = static_cast<char>(value >> 8 & 0xFF);
    data[at + 1] = static_cast<char>(value & 0xFF);
}

void AppendU16(std::string& data, std::uint32_t value)
{
    data.push_back(static_cast<char>(value >> 8 & 0xFF));
    data.push_back(static_cast<char>(value & 0xFF));
}

void AppendU32(std::string& data, std::uint32_t value)
{
    AppendU16(data, value >> 16);
    AppendU16(data, value & 0xFFFF);
}

// The binary-search fields of a table of `count` entries of `size` bytes: search range,
// entry selector (log2 of the largest power of two not above `count`) and range shift.
void AppendSearchFields(std::string& data, std::uint16_t count, std::uint16_t size)
{
    // Ten entries of 16 bytes: power stops at 8 and log at 3, so the fields are 128, 3 and 160 -
    // 128 = 32.
    std::uint16_t power = 1, log = 0;
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    AppendU16(data, power * size);
    AppendU16(data, log);
    AppendU16(data, count * size - power * size);
}

// The glyphs of the source font: their bytes and metrics.
class SourceGlyphs {
public:
    explicit SourceGlyphs(const SfntTables& tables) : m_tables(tables) {}

    // Has to be true before the other methods are used: Table throws for a missing tag, and
    // Metrics subtracts 1 from the count of long metrics.
    bool Valid() const
    {
        for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "OS/2"})
            if (m_tables.count(tag) == 0)
                return false;
        // The sizes cover the fields used here and patched later: head up to offset 50, hhea at
        // 34, maxp at 4.
        return Table("head").size() >= 54 && Table("hhea").size() >= 36 && Table("maxp").size() >= 6 &&
               NumGlyphs() > 0 && LongHMetrics() > 0;
    }
    const std::string& Table(const char* tag) const { return m_tables.at(tag); }
    std::uint16_t NumGlyphs() const { return U16(Table("maxp"), 4); }
    std::uint16_t LongHMetrics() const { return U16(Table("hhea"), 34); }

    // The glyph's bytes; none when the tables do not hold it.
    std::optional<std::string> Bytes(std::uint16_t glyph) const
    {
        if (glyph >= NumGlyphs())
            return std::nullopt;
        const std::string& loca = Table("loca");
        // Offset 50 of head tells the form of loca: 0 means 16-bit entries holding half the
        // offset, so a stored 50 stands for byte 100.
        const bool longOffsets = U16(Table("head"), 50) != 0;
        const auto offset = [&](std::size_t i) -> std::optional<std::uint32_t> {
            const std::size_t at = longOffsets ? i * 4 : i * 2;
            if (at + (longOffsets ? 4 : 2) > loca.size())
                return std::nullopt;
            return longOffsets ? U32(loca, at) : std::uint32_t{U16(loca, at)} * 2;
        };
        // loca has one entry more than there are glyphs, so the next entry is the end of this
        // glyph, even for the last one. Two equal offsets give an empty string, which is a valid
        // glyph without outline and not a failure.
        const auto begin = offset(glyph), end = offset(glyph + 1u);
        const std::string& glyf = Table("glyf");
        if (!begin || !end || *begin > *end || *end > glyf.size())
            return std::nullopt;
        return glyf.substr(*begin, *end - *begin);
    }

    // Advance width and left side bearing.
    std::pair<std::uint16_t, std::uint16_t> Metrics(std::uint16_t glyph) const
    {
        const std::string& hmtx = Table("hmtx");
        const std::uint16_t longs = LongHMetrics();
        if (glyph < longs)
            return {U16(hmtx, glyph * 4u), U16(hmtx, glyph * 4u + 2)};
        // Glyphs past the long entries share the last advance width and store just a bearing. With
        // 3 long entries, glyph 5 takes its advance from byte 8 and its bearing from byte 12 + 4 =
        // 16.
        return {U16(hmtx, (longs - 1u) * 4u), U16(hmtx, longs * 4u + (glyph - longs) * 2u)};
    }

private:
    // Borrowed: the tables must outlive this object.
    const SfntTables& m_tables;
};

// The glyphs of the new font: source glyph numbers in order, the components of composite
// glyphs taken along and renumbered.
class GlyphSet {
public:
    explicit GlyphSet(const SourceGlyphs& source) : m_source(source) {}

    // The new number of the source glyph; none when it cannot be copied.
    std::optional<std::uint16_t> Add(std::uint16_t glyph, int depth = 0)
    {
        // A glyph taken before, on request or as a component, keeps its number, so its bytes are
        // stored once.
        if (const auto it = m_numbers.find(glyph); it != m_numbers.end())
            return it->second;
        std::optional<std::string> bytes = m_source.Bytes(glyph);
        // A glyph is entered in m_numbers after its parts, so a composite that contains itself
        // would recurse without end; the depth limit turns it into a failure.
        if (!bytes || depth > 8)
            return std::nullopt;
        // A composite glyph names its parts by number: they come along under new numbers.
        if (bytes->size() >= 10 && static_cast<std::int16_t>(U16(*bytes, 0)) < 0) {
            // The component records follow the contour count (negative for a composite) and the
            // bounding box, 10 bytes together.
            std::size_t at = 10;
            for (bool more = true; more;) {
                if (at + 4 > bytes->size())
                    return std::nullopt;
                const std::uint16_t flags = U16(*bytes, at);
                const auto part = Add(U16(*bytes, at + 2), depth + 1);
                if (!part)
                    return std::nullopt;
                // Patches the copy of the bytes; the source table stays as it is.
                PutU16(*bytes, at + 2, *part);
                // A record is 4 bytes of flags and glyph number, then two arguments as bytes or
                // words, then a scale of 0, 2, 4 or 8 bytes. Flags 0x29 (words, one scale, more to
                // come) make 4 + 4 + 2 = 10, so the next record is at 20.
                at += 4 + ((flags & 0x1) ? 4 : 2);
                if (flags & 0x8)
                    at += 2;
                else if (flags & 0x40)
                    at += 4;
                else if (flags & 0x80)
                    at += 8;
                more = (flags & 0x20) != 0;
            }
        }
        // Taken after the loop because the parts have grown m_glyphs meanwhile. A composite with
        // two new parts added right after glyph 0 gets number 3, its parts 1 and 2.
        const auto number = static_cast<std::uint16_t>(m_glyphs.size());
        m_numbers.emplace(glyph, number);
        m_glyphs.push_back({glyph, std::move(*bytes)});
        return number;
    }

    struct Glyph {
        // Kept to look up the metrics, which are still stored under the old number.
        std::uint16_t source;
        std::string bytes;
    };
    const std::vector<Glyph>& Glyphs() const { return m_glyphs; }

private:
    const SourceGlyphs& m_source;
    std::map<std::uint16_t, std::uint16_t> m_numbers;
    std::vector<Glyph> m_glyphs;
};

// A cmap with one format 4 subtable for Windows Unicode: a segment per character.
std::string MakeCmap(const std::map<char32_t, std::uint16_t>& mapping)
{
    // Format 4 wants its segments in ascending order, which the map's order provides. 0xFFFF is
    // left out because the closing segment uses it.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> segments;
    for (const auto& [codePoint, glyph] : mapping)
        if (codePoint < 0xFFFF)
            segments.emplace_back(static_cast<std::uint16_t>(codePoint), glyph);
    const auto count = static_cast<std::uint16_t>(segments.size() + 1);
    std::string sub;
    AppendU16(sub, 4);
    // 16 fixed bytes and four 2-byte arrays: three characters make count 4 and a length of 48.
    AppendU16(sub, 16 + count * 8);
    AppendU16(sub, 0);
    AppendU16(sub, count * 2);
    AppendSearchFields(sub, count, 2);
    for (const auto& [codePoint, glyph] : segments)
        AppendU16(sub, codePoint);
    AppendU16(sub, 0xFFFF);
    AppendU16(sub, 0);
    for (const auto& [codePoint, glyph] : segments)
        AppendU16(sub, codePoint);
    AppendU16(sub, 0xFFFF);
    // The delta is taken modulo 65536. For U+2126 and glyph 3 it is 0xDEDD, and a reader's 0x2126
    // + 0xDEDD = 0x10003 wraps back to 3.
    for (const auto& [codePoint, glyph] : segments)
        AppendU16(sub, static_cast<std::uint16_t>(glyph - codePoint));
    // Closing segment: 0xFFFF + 1 wraps to glyph 0.
    AppendU16(sub, 1);
    // A zero range offset means that the delta alone yields the glyph.
    for (std::uint16_t i = 0; i < count; ++i)
        AppendU16(sub, 0);
    std::string cmap;
    AppendU16(cmap, 0);
    AppendU16(cmap, 1);
    AppendU16(cmap, 3);
    AppendU16(cmap, 1);
    AppendU32(cmap, 12);
    return cmap + sub;
}

// A name table naming the family (Windows Unicode and Macintosh Roman records).
std::string MakeName(const std::string& family)
{
    std::string postscript;
    for (char c : family)
        if (c != ' ')
            postscript.push_back(c);
    const std::pair<int, std::string> names[] = {{1, family}, {2, "Regular"}, {4, family}, {6, postscript}};
    std::string strings, records;
    int count = 0;
    // Name records have to be sorted by platform and then by name id, hence 1 before 3 and the
    // ascending ids above.
    for (int platform : {1, 3})
        for (const auto& [id, text] : names) {
            std::string encoded;
            for (char c : text) {
                // A zero byte before each character makes big-endian UTF-16 of ASCII text, so
                // `family` has to be ASCII.
                if (platform == 3)
                    encoded.push_back('\0');
                encoded.push_back(c);
            }
            AppendU16(records, platform);
            AppendU16(records, platform == 3 ? 1 : 0);
            AppendU16(records, platform == 3 ? 0x409 : 0);
            AppendU16(records, id);
            AppendU16(records, encoded.size());
            // The offset counts from the start of the string area, so it is taken before the text
            // is appended.
            AppendU16(records, strings.size());
            strings += encoded;
            ++count;
        }
    std::string name;
    AppendU16(name, 0);
    AppendU16(name, count);
    // Eight records of 12 bytes put the strings at 6 + 96 = 102.
    AppendU16(name, 6 + records.size());
    return name + records + strings;
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow, with a short last word
// filled up with zeros: the bytes 00 00 00 01 02 give 1 + 0x02000000 = 0x02000001.
std::uint32_t Checksum(const std::string& table)
{
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < table.size(); at += 4) {
        std::uint32_t word = 0;
        for (std::size_t i = 0; i < 4; ++i)
            word = word << 8 | (at + i < table.size() ? static_cast<unsigned char>(table[at + i]) : 0u);
        sum += word;
    }
    return sum;
}

std::string Assemble(const SfntTables& tables)
{
    const auto count = static_cast<std::uint16_t>(tables.size());
    std::string font;
    AppendU32(font, 0x00010000);
    AppendU16(font, count);
    AppendSearchFields(font, count, 16);
    std::string body;
    // File offsets count from the start of the font, so the 12-byte header and 16 bytes per
    // directory entry come first: 172 for ten tables.
    std::size_t offset = 12 + 16 * tables.size();
    for (const auto& [tag, table] : tables) {   // std::map keeps the tags sorted, as the directory must be
        font += tag;
        AppendU32(font, Checksum(table));
        AppendU32(font, static_cast<std::uint32_t>(offset + body.size()));
        AppendU32(font, static_cast<std::uint32_t>(table.size()));
        body += table;
        // Pads to a multiple of 4 for the next table's offset; the length recorded above stays the
        // unpadded one.
        body.resize((body.size() + 3) & ~std::size_t{3}, '\0');
    }
    return font + body;
}

} // namespace

std::string BuildSharedGlyphFont(const SfntTables& source, const std::vector<SharedGlyph>& shared, const std::string& family)
{
    const SourceGlyphs glyphs(source);
    if (!glyphs.Valid())
        return {};
    GlyphSet set(glyphs);
    if (!set.Add(0))   // .notdef stays glyph 0
        return {};
    std::map<char32_t, std::uint16_t> mapping;
    // A character whose glyph cannot be copied is left out without failing the font; for a
    // repeated code point the last entry that could be copied wins.
    for (const SharedGlyph& s : shared)
        if (s.codePoint < 0xFFFF)
            if (const auto number = set.Add(s.glyph))
                mapping[s.codePoint] = *number;
    if (mapping.empty())
        return {};

    SfntTables font;
    std::string glyf, loca, hmtx;
    for (const GlyphSet::Glyph& g : set.Glyphs()) {
        AppendU32(loca, static_cast<std::uint32_t>(glyf.size()));
        glyf += g.bytes;
        // The padding counts as part of the glyph before it: after a first glyph of 13 bytes the
        // second starts at 16.
        glyf.resize((glyf.size() + 3) & ~std::size_t{3}, '\0');
        const auto [advance, bearing] = glyphs.Metrics(g.source);
        // Each glyph gets a full advance and bearing pair, which is why hhea's count of long
        // metrics is set to the number of glyphs below.
        AppendU16(hmtx, advance);
        AppendU16(hmtx, bearing);
    }
    // The extra entry that ends the last glyph.
    AppendU32(loca, static_cast<std::uint32_t>(glyf.size()));
    const auto numGlyphs = static_cast<std::uint16_t>(set.Glyphs().size());
    font["glyf"] = glyf;
    font["loca"] = loca;
    font["hmtx"] = hmtx;
    font["head"] = glyphs.Table("head");
    PutU16(font["head"], 8, 0);   // checkSumAdjustment, which nothing reads
    PutU16(font["head"], 10, 0);
    PutU16(font["head"], 50, 1);  // long loca offsets
    font["hhea"] = glyphs.Table("hhea");
    PutU16(font["hhea"], 34, numGlyphs);
    font["maxp"] = glyphs.Table("maxp");
    // The other limits in maxp stay the source's; they still hold for a selection of its glyphs.
    PutU16(font["maxp"], 4, numGlyphs);
    font["OS/2"] = glyphs.Table("OS/2");
    // The glyphs' hinting programs call functions and values of the source's.
    for (const char* tag : {"cvt ", "fpgm", "prep", "gasp"})
        if (source.count(tag))
            font[tag] = source.at(tag);
    std::string post(32, '\0');
    if (source.count("post") && source.at("post").size() >= 32)
        post = source.at("post").substr(0, 32);
    PutU16(post, 0, 3);   // version 3: no glyph names
    PutU16(post, 2, 0);
    font["post"] = post;
    font["cmap"] = MakeCmap(mapping);
    font["name"] = MakeName(family);
    return Assemble(font);
}

} // namespace brl
