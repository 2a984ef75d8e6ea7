/*
 * Generates trees of imitation mod files under a folder and returns what was written: paths, top
 * folders and byte totals. Each of the three public functions makes a TreeWriter, draws a mod
 * name, paths and sizes from its generator, lets a builder for the file's format fill a byte
 * array, and passes that to write(). All draws for a tree after its vocabulary come from that one
 * generator, so adding, removing or reordering a draw changes everything generated later. Most
 * builders append whole records until the wanted size is reached and then cut to exactly that
 * size; textures take their size from their dimensions instead. The first failure to create a
 * folder or write a file clears ok, and later writes do nothing.
 */
#include "modtree.h"

#include "benchcontent.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSet>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// splitmix64: fast, and the same numbers on every platform.
class Random {
public:
    // The multiplication and offset spread the seed over all 64 bits, so that neighbouring seeds
    // such as 1 and 2 start from states far apart.
    explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // The state only steps by a fixed odd constant, so it passes through all 2^64 values before
    // repeating. The shifts and multiplications then mix a copy of it, and the state itself stays
    // unmixed.
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // For n = 0 the result is 0 and no number is drawn, so the sequence does not move on.
    uint32_t below(uint32_t n) { return n ? uint32_t(next() % n) : 0; }
    // Needs lo <= hi. between(4, 16) is 4 + below(13), which gives 4 to 16.
    int between(int lo, int hi) { return lo + int(below(uint32_t(hi - lo + 1))); } // both included
    // Keeps the top 53 bits, as many as a double holds exactly, so the result is at least 0 and
    // always less than 1. chance(0) is therefore never true and chance(1) always is.
    double unit() { return double(next() >> 11) / double(1ull << 53); }
    bool chance(double p) { return unit() < p; }
    // An index below n, the small ones far more often (as words in text).
    uint32_t skewed(uint32_t n) { return n ? uint32_t(uint64_t(below(n)) * below(n) / n) : 0; }
    // A size between lo and hi, evenly spread over their logarithms.
    int logSize(int lo, int hi) { return int(double(lo) * std::pow(double(hi) / double(lo), unit())); }

private:
    uint64_t m_state;
};

// Binary helpers: little-endian, as the formats these files imitate.
void put8(QByteArray &b, uint32_t v)
{
    // Only the lowest byte is kept, which lets put16 and put32 pass values with higher bits still
    // set.
    b.append(char(v & 0xFF));
}
void put16(QByteArray &b, uint32_t v)
{
    put8(b, v);
    put8(b, v >> 8);
}
// Low half first: 0x12345678 is appended as 78 56 34 12.
void put32(QByteArray &b, uint32_t v)
{
    put16(b, v);
    put16(b, v >> 16);
}
// Appends the bit pattern of the float, not its value turned into an integer: 1.0f is 0x3F800000
// and becomes 00 00 80 3F. memcpy reads the bits without breaking the aliasing rules.
void putFloat(QByteArray &b, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, v);
}
// The length field holds 16 bits, so s must be shorter than 65536 bytes for a reader to find its
// end.
void putString16(QByteArray &b, const QByteArray &s) // uint16 length, bytes
{
    put16(b, uint32_t(s.size()));
    b.append(s);
}
// Overwrites four bytes that must already exist. It fills in a count that is known only once the
// data after it has been written.
void set32(QByteArray &b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// Pseudo-words from syllables: the vocabulary of names and text.
class Words {
public:
    // Draws from a generator of its own, so building the vocabulary takes nothing from the
    // sequence that shapes the files.
    explicit Words(uint64_t seed)
    {
        static const char *const syllables[] = {"ka",  "ro", "vel",  "tor", "mi",  "an",  "dra", "sun", "el",  "gor",
                                                "ith", "ba", "quen", "lo",  "mar", "ny",  "os",  "pe",  "ri",  "sha",
                                                "th",  "ul", "va",   "wen", "xa",  "yor", "ze",  "cal", "dun", "fen",
                                                "har", "jo", "kel",  "lin", "mor", "nar", "or",  "pul", "rak", "sel"};
        constexpr int kSyllables = int(sizeof syllables / sizeof *syllables);
        Random r(seed);
        QSet<QByteArray> seen;
        // One to three of 40 syllables allow far more than 600 combinations, so skipping
        // duplicates cannot keep this loop from ending.
        while (m_words.size() < 600) {
            QByteArray w;
            const int n = r.between(1, 3);
            for (int i = 0; i < n; ++i)
                w += syllables[r.below(kSyllables)];
            if (w.size() >= 2 && !seen.contains(w)) {
                seen.insert(w);
                m_words.push_back(w);
            }
        }
    }
    // Multiplies two draws so that low indices dominate: of 600 words, draws of 300 and 300 give
    // index 150. Frequent words repeat as in real text, which gives compressors something to find.
    const QByteArray &word(Random &r) const { return m_words[r.skewed(uint32_t(m_words.size()))]; }
    const QByteArray &any(Random &r) const { return m_words[r.below(uint32_t(m_words.size()))]; }
    // Changes a copy, so the vocabulary keeps its lower case. The subtraction relies on the first
    // character being a to z, which every syllable provides.
    QByteArray capital(Random &r, bool skewed = false) const
    {
        QByteArray w = skewed ? word(r) : any(r);
        w[0] = char(w[0] - 'a' + 'A');
        return w;
    }
    QByteArray name(Random &r) const { return capital(r) + capital(r); } // "KaroVel"
    // Four to sixteen words made of letters, with spaces, commas and one closing mark. No quotes,
    // angle brackets, ampersands or backslashes can appear, which is why the XML and JSON builders
    // insert sentences without escaping them.
    QByteArray sentence(Random &r) const
    {
        QByteArray s = capital(r, true);
        const int n = r.between(4, 16);
        for (int i = 1; i < n; ++i) {
            s += ' ';
            s += word(r);
            // The test on i keeps a comma from landing directly before the closing mark.
            if (i + 1 < n && r.chance(0.08))
                s += ',';
        }
        s += r.chance(0.1) ? "?" : ".";
        return s;
    }

private:
    std::vector<QByteArray> m_words;
};

// ---- small files ---------------------------------------------------------

// A mesh: a header, the names of its block types, then blocks of nodes and
// triangle shapes (vertex grids with quantised noise, strips of triangles).
QByteArray meshFile(int size, Random &r, const Words &w)
{
    static const char *const types[] = {"SceneNode",       "TriShape",     "ShaderProperty", "AlphaProperty",
                                        "StringExtraData", "SkinInstance", "SkinData",       "CollisionObject"};
    QByteArray b("Mesh File Format, Version 20.2.0.7\n");
    put32(b, 0x14020007);
    put8(b, 1);
    put32(b, 12);
    // Remembers where the block count belongs, since the number of blocks depends on how soon they
    // fill the size.
    const int countAt = b.size();
    put32(b, 0); // block count, set at the end
    // Must equal the number of entries in types, which are written right after it.
    put16(b, 8);
    for (const char *t : types)
        putString16(b, t);
    int blocks = 0;
    while (b.size() < size) {
        ++blocks;
        const uint32_t kind = r.below(10);
        // An index into types. Of ten equally likely kinds, 0 to 5 make a TriShape (index 1), 6
        // and 7 a SceneNode (index 0), and 8 and 9 one of the indices 2 to 7.
        put16(b, kind < 6 ? 1 : kind < 8 ? 0 : 2 + r.below(6));
        putString16(b, w.name(r));
        if (kind >= 6) { // a node or a property: a transform and references
            put32(b, 14);
            for (int i = 0; i < 3; ++i)
                putFloat(b, float(r.between(-512, 512)) / 8.0f);
            // Indices 0, 4 and 8 are the diagonal of a 3 by 3 matrix, so this writes the identity,
            // a rotation that turns nothing.
            for (int i = 0; i < 9; ++i)
                putFloat(b, i % 4 == 0 ? 1.0f : 0.0f);
            putFloat(b, 1.0f);
            const int children = r.between(0, 6);
            // The references count up from blocks, which was already raised for this block.
            // Counting from 0, the first block is number 0 and its first child is number 1, so
            // references point forward.
            put32(b, uint32_t(children));
            for (int i = 0; i < children; ++i)
                put32(b, uint32_t(blocks + i));
            continue;
        }
        const int columns = r.between(4, 24), rows = r.between(4, 24);
        // At most 24 * 24 = 576 vertices, so both this count and the vertex indices below fit in
        // 16 bits.
        put16(b, uint32_t(columns * rows));
        const float ox = float(r.between(-100, 100)), oy = float(r.between(-100, 100));
        // One colour for the whole shape, white in 70 percent of the cases, so the same four bytes
        // return in each vertex of 24 bytes.
        const uint32_t colour = r.chance(0.7) ? 0xFFFFFFFFu : uint32_t(r.next());
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < columns; ++x) {
                // Grid points lie 2 apart and the noise stays below 1/16, so neighbouring vertices
                // never change places. Steps of 1/1024 leave many low mantissa bits zero, which
                // makes the floats partly compressible.
                putFloat(b, ox + float(x) * 2.0f + float(r.below(64)) / 1024.0f);
                putFloat(b, oy + float(y) * 2.0f + float(r.below(64)) / 1024.0f);
                putFloat(b, float(r.below(256)) / 64.0f);
                put16(b, uint32_t(x * 65535 / columns)); // texture coordinates, as half steps
                put16(b, uint32_t(y * 65535 / rows));
                put8(b, 127 + r.below(3));
                put8(b, 127 + r.below(3));
                put8(b, 250 + r.below(5));
                put8(b, 0);
                put32(b, colour);
            }
        }
        // Two triangles for each cell of the grid: 4 by 4 vertices have 9 cells and so 18
        // triangles, or 54 indices.
        put16(b, uint32_t((columns - 1) * (rows - 1) * 2));
        for (int y = 0; y + 1 < rows; ++y) {
            for (int x = 0; x + 1 < columns; ++x) {
                const uint32_t i = uint32_t(y * columns + x);
                // Splits a cell along one diagonal into two triangles of equal winding. With 4
                // columns the cell at vertex 0 gives 0, 1, 4 and 1, 5, 4.
                for (uint32_t v :
                     {i, i + 1, i + uint32_t(columns), i + 1, i + uint32_t(columns) + 1, i + uint32_t(columns)})
                    put16(b, v);
            }
        }
    }
    // Has to come before the resize, while the position of the count is sure to lie inside the
    // array. The last block is counted even though the resize may cut it.
    set32(b, countAt, uint32_t(blocks));
    b.resize(size);
    return b;
}

// A compiled script: a header, a table of identifiers and strings, then
// functions of typed instructions referring to them.
QByteArray scriptFile(int size, Random &r, const Words &w)
{
    QByteArray b;
    put32(b, 0x5C417050); // magic of this made-up format
    put16(b, 0x0309);
    put16(b, 2);
    put32(b, uint32_t(r.next()));
    put32(b, 0x5F000000u + r.below(0xFFFFFF));
    putString16(b, w.name(r) + ".src");
    std::vector<QByteArray> strings;
    static const char *const prefixes[] = {"On", "Get", "Set", "Is", "k", "::", "Handle", "Update"};
    // The table grows with the file: 4 KiB gives 25 strings and 64 KiB gives 409, so the count and
    // every reference fit in 16 bits. Every fifth string is a sentence, the others are
    // identifiers.
    const int count = std::max(16, size / 160);
    for (int i = 0; i < count; ++i)
        strings.push_back(i % 5 == 4 ? w.sentence(r) : QByteArray(prefixes[r.below(8)]) + w.name(r));
    put16(b, uint32_t(strings.size()));
    for (const QByteArray &s : strings)
        putString16(b, s);
    // Refers to a string by its index, the early ones far more often, as a script uses a few names
    // again and again.
    auto ref = [&] { return r.skewed(uint32_t(strings.size())); };
    while (b.size() < size) {
        put16(b, ref()); // name
        put16(b, ref()); // return type
        put32(b, r.below(4)); // flags
        const int params = r.between(0, 4);
        put16(b, uint32_t(params));
        for (int i = 0; i < params; ++i) {
            put16(b, ref());
            put16(b, ref());
        }
        const int code = r.between(4, 60);
        put16(b, uint32_t(code));
        for (int i = 0; i < code; ++i) {
            const uint32_t op = r.skewed(36);
            put8(b, op);
            // The opcode alone fixes the number of operands, so the same opcode is always followed
            // by equally many: 0 has one, 3 has four and 4 has one again.
            const int args = 1 + int(op % 4);
            for (int a = 0; a < args; ++a) {
                // This byte tells what follows the operand: a two-byte string reference for 1 and
                // 2, a four-byte integer for 3, a four-byte float for 4.
                const uint32_t type = 1 + r.skewed(5);
                put8(b, type);
                if (type <= 2)
                    put16(b, ref());
                else if (type == 3)
                    put32(b, r.chance(0.6) ? r.below(16) : r.below(100000));
                else if (type == 4)
                    putFloat(b, float(r.below(100)) / 4.0f);
                else
                    put8(b, r.below(2));
            }
        }
    }
    b.resize(size);
    return b;
}

// An interface movie: half of them compressed as a whole (high entropy),
// the others plain tags of mixed content.
QByteArray movieFile(int size, Random &r)
{
    QByteArray b;
    const bool compressed = r.chance(0.5);
    b.append(compressed ? "CWS" : "FWS");
    put8(b, 10);
    // The header states the length of the content before packing, which is three times the file
    // size for a compressed movie.
    put32(b, uint32_t(size) * (compressed ? 3 : 1));
    // Three times the size goes into the compressor so that what comes out usually still fills the
    // file. The plain variant exceeds the size by its 8 header bytes, which the final resize cuts
    // off.
    const QByteArray body = benchContent(compressed ? size * 3 : size, uint32_t(r.next()));
    if (compressed) {
        // compressBound gives the largest output possible for this input, so compress2 cannot run
        // out of room. n goes in as the capacity and comes back as the packed length, which the
        // array is then shrunk to.
        QByteArray packed(int(compressBound(uLong(body.size()))), '\0');
        uLongf n = uLongf(packed.size());
        compress2(reinterpret_cast<Bytef *>(packed.data()), &n, reinterpret_cast<const Bytef *>(body.constData()),
                  uLong(body.size()), 6);
        packed.resize(int(n));
        b.append(packed);
        while (b.size() < size) // content that packed very small: fill with noise
            put32(b, uint32_t(r.next()));
    } else {
        b.append(body);
    }
    b.resize(size);
    return b;
}

// Interface layouts and other XML: nested elements with attributes.
QByteArray xmlFile(int size, Random &r, const Words &w)
{
    QByteArray b("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<layout name=\"" + w.name(r) + "\">\n");
    static const char *const tags[] = {"item", "button", "label", "panel", "entry", "style"};
    // A single element is far shorter than a file, so the tags, attribute names and closing tags
    // repeat many times, much as they do in real layouts.
    while (b.size() < size) {
        const char *tag = tags[r.skewed(6)];
        b += QByteArray("  <") + tag + " id=\"" + QByteArray::number(r.below(5000)) + "\" name=\"" + w.name(r) +
             "\" x=\"" + QByteArray::number(r.below(1920)) + "\" y=\"" + QByteArray::number(r.below(1080)) +
             "\" visible=\"" + (r.chance(0.8) ? "true" : "false") + "\">" + w.sentence(r) + "</" + tag + ">\n";
    }
    b.resize(size);
    return b;
}

// A mix of settings and prose: about one part in seven is a bracketed section with one to six
// keys, the others are paragraphs of one to six sentences, each ended by a blank line.
QByteArray textFile(int size, Random &r, const Words &w)
{
    QByteArray b;
    while (b.size() < size) {
        if (r.chance(0.15)) {
            b += "[" + w.capital(r) + "]\n";
            const int keys = r.between(1, 6);
            for (int i = 0; i < keys; ++i)
                b += w.name(r) + " = " + QByteArray::number(r.below(1000)) + "\n";
        } else {
            const int sentences = r.between(1, 6);
            for (int i = 0; i < sentences; ++i)
                b += w.sentence(r) + (i + 1 < sentences ? " " : "\n\n");
        }
    }
    b.resize(size);
    return b;
}

// Records with the same four keys each, one after another, so the structure repeats while ids,
// labels and values vary.
QByteArray jsonFile(int size, Random &r, const Words &w)
{
    QByteArray b("{\n  \"name\": \"" + w.name(r) + "\",\n  \"entries\": [\n");
    while (b.size() < size) {
        b += "    {\n      \"id\": " + QByteArray::number(r.below(100000)) + ",\n      \"label\": \"" + w.sentence(r) +
             "\",\n      \"enabled\": " + (r.chance(0.7) ? "true" : "false") + ",\n      \"values\": [";
        const int values = r.between(1, 8);
        for (int i = 0; i < values; ++i)
            b += QByteArray::number(double(r.below(1000)) / 10.0) + (i + 1 < values ? ", " : "");
        b += "]\n    },\n";
    }
    b.resize(size);
    return b;
}

// String tables: a directory of ids and offsets, then the strings; the
// long-string kinds (lengthPrefixed) hold sentences behind their length.
QByteArray stringsFile(int size, Random &r, const Words &w, bool lengthPrefixed)
{
    std::vector<QByteArray> strings;
    int dataSize = 0;
    // Counts the 8 header bytes, 8 directory bytes for each string and the string data, so the
    // finished table reaches the size. Its last entry brought it there, and the final resize takes
    // the excess from the end of the string data.
    while (8 + int(strings.size()) * 8 + dataSize < size) {
        QByteArray s;
        if (lengthPrefixed) {
            const int n = r.between(1, 5);
            for (int i = 0; i < n; ++i)
                s += w.sentence(r) + (i + 1 < n ? " " : "");
        } else {
            s = r.chance(0.5) ? w.capital(r, true) + " " + w.capital(r) : w.sentence(r);
        }
        // A terminating zero, and for the prefixed kinds a 4-byte length, belong to each string.
        // This sum, the offsets and the writing loop must agree, or the directory points into the
        // wrong strings. Plain strings of 5 and 7 bytes lie at offsets 0 and 6 and take 14 bytes;
        // with prefixes they lie at 0 and 10 and take 22.
        dataSize += s.size() + 1 + (lengthPrefixed ? 4 : 0);
        strings.push_back(s);
    }
    QByteArray b;
    put32(b, uint32_t(strings.size()));
    put32(b, uint32_t(dataSize));
    uint32_t id = 0x1000 + r.below(0x1000), offset = 0;
    for (const QByteArray &s : strings) {
        put32(b, id);
        put32(b, offset);
        // Adds at least 1, so ids rise strictly and no id occurs twice, with small gaps between
        // them.
        id += 1 + r.skewed(8);
        offset += uint32_t(s.size() + 1 + (lengthPrefixed ? 4 : 0));
    }
    for (const QByteArray &s : strings) {
        // The stored length includes the terminating zero.
        if (lengthPrefixed)
            put32(b, uint32_t(s.size() + 1));
        b += s;
        b += '\0';
    }
    b.resize(size);
    return b;
}

// Materials: repeated layers of flags, factors and texture paths.
QByteArray materialFile(int size, Random &r, const Words &w, const QByteArray &folder)
{
    QByteArray b("MATL");
    put32(b, 2);
    while (b.size() < size) {
        const QByteArray name = w.name(r);
        put32(b, r.below(16));
        // Four fixed floats, the same in every layer, followed by eight random factors in steps of
        // 0.001.
        for (float f : {0.0f, 0.0f, 1.0f, 1.0f})
            putFloat(b, f);
        for (int i = 0; i < 8; ++i)
            putFloat(b, float(r.below(1000)) / 1000.0f);
        put8(b, r.below(2));
        put8(b, 128);
        // Six texture slots, each filled in 80 percent of the cases. The paths of a layer differ
        // only in their suffix, so they compress well against each other.
        for (const char *suffix : {"_d", "_n", "_s", "_g", "_e", "_l"}) {
            QByteArray path = r.chance(0.8) ? "textures/" + folder + "/" + name + suffix + ".dds" : QByteArray();
            // An empty slot is a length of 0 with nothing after it; otherwise the length includes
            // the terminating zero. The 18 characters of textures/M/N_d.dds are stored with length
            // 19.
            put32(b, uint32_t(path.size() + (path.isEmpty() ? 0 : 1)));
            if (!path.isEmpty())
                b += path + '\0';
        }
        for (int i = 0; i < 4; ++i)
            putFloat(b, float(r.below(5)) / 4.0f);
        putString16(b, w.sentence(r)); // the layer's note
    }
    b.resize(size);
    return b;
}

// ---- large files ---------------------------------------------------------

enum class Bc { Bc1, Bc3, Bc7 };

// One block of a texture: endpoints that change slowly over the image,
// indices mostly random, some runs of flat blocks (sky, shadow, padding)
// and rows that repeat the block before them.
struct BlockSource {
    // A reference, so blocks advance the tree's own generator and the next file continues from
    // there.
    Random &r;
    Bc format;
    bool opaque;
    uint32_t base;
    // The last block written, kept across rows and mip levels because one source serves a whole
    // texture. It starts as zeros, and 16 bytes hold the block of any format here.
    uint8_t previous[16] = {};
    void block(int bx, int by, uint8_t *out)
    {
        const int size = format == Bc::Bc1 ? 8 : 16;
        // Bands 16 blocks high, one in every nine, are flat: block rows 64 to 79, then 208 to 223.
        // Inside a band no random number is drawn. Elsewhere 8 percent of the blocks repeat their
        // predecessor.
        if (((by >> 4) % 9) == 4 || r.chance(0.08)) { // flat, or a repeat of the block before
            if (((by >> 4) % 9) == 4)
                std::memset(previous, 0x55, size_t(size));
            std::memcpy(out, previous, size_t(size));
            return;
        }
        // Drifts slowly over the image: 8 blocks to the right add 3, and 8 blocks down add 5.
        // Neighbouring blocks therefore have similar endpoints.
        const uint32_t shade = base + uint32_t((bx * 3 + by * 5) >> 3);
        // One draw serves several uses: the low bits disturb the endpoints and, in the colour
        // blocks, the upper 32 bits become the indices.
        const uint64_t bits = r.next();
        auto colourBlock = [&](uint8_t *c) {
            // The mask keeps bits 0, 5 and 11, the lowest bit of blue, green and red in a 5:6:5
            // colour, so the noise moves each channel by one step at most.
            const uint32_t c0 = (shade & 0xFFFF) ^ uint32_t(bits & 0x0821);
            // The second endpoint is the first plus one to four times 0x0841, which is one step of
            // red, two of green and one of blue. The mask keeps a carry within 16 bits.
            const uint32_t c1 = (c0 + 0x0841 * (1 + (bits >> 8 & 3))) & 0xFFFF;
            c[0] = uint8_t(c0);
            c[1] = uint8_t(c0 >> 8);
            c[2] = uint8_t(c1);
            c[3] = uint8_t(c1 >> 8);
            // In 30 percent of the blocks one index byte of the block before fills all four rows.
            // The indices start 4 bytes before the end in both BC1 and BC3, hence size - 4 for
            // either.
            const uint32_t indices = r.chance(0.3) ? uint32_t(previous[size - 4]) * 0x01010101u : uint32_t(bits >> 32);
            std::memcpy(c + 4, &indices, 4);
        };
        if (format == Bc::Bc1) {
            colourBlock(out);
        } else if (format == Bc::Bc3) {
            if (opaque) {
                // Both alpha endpoints are 255 and every index is 0, so each pixel is fully opaque
                // and the eight bytes are the same in all such blocks.
                static const uint8_t solid[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
                std::memcpy(out, solid, 8);
            } else {
                // The first alpha endpoint is 192 to 255 and the second is 40 lower, so neither
                // wraps and the first is the larger, which selects the BC3 form with eight
                // interpolated values. The six bytes after them are random indices.
                out[0] = uint8_t(255 - (shade & 63));
                out[1] = uint8_t(out[0] - 40);
                const uint64_t a = r.next();
                std::memcpy(out + 2, &a, 6);
            }
            colourBlock(out + 8);
        } else {
            static const uint8_t modes[] = {0x40, 0x40, 0x40, 0x20, 0x02, 0x08};
            // The value that stands three times in the table begins half of the blocks on average.
            out[0] = modes[bits % 6];
            for (int i = 1; i < 7; ++i) // endpoints: the shade and a little noise
                out[i] = uint8_t((shade >> (i % 3)) + ((bits >> (8 + i * 3)) & 3));
            // Bytes 7 to 15 are pure noise, nine of the sixteen, which is what makes these
            // textures hard to compress.
            const uint64_t a = r.next(), c = r.next();
            std::memcpy(out + 7, &a, 8);
            std::memcpy(out + 15, &c, 1);
        }
        std::memcpy(previous, out, size_t(size));
    }
};

// Writes 128 bytes: the magic and a 124-byte header that counts its own size field. BC7 has no
// FourCC of its own, so it is marked DX10 and followed by 20 more bytes that name the format.
// topSize is the byte size of the largest level.
QByteArray ddsHeader(Bc format, int width, int height, int mips, uint32_t topSize)
{
    QByteArray h("DDS ");
    put32(h, 124);
    put32(h, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000); // caps, height, width, pixel format, mips, linear size
    put32(h, uint32_t(height));
    put32(h, uint32_t(width));
    put32(h, topSize);
    put32(h, 0);
    put32(h, uint32_t(mips));
    for (int i = 0; i < 11; ++i)
        put32(h, 0);
    put32(h, 32); // pixel format: a FourCC
    put32(h, 0x4);
    h.append(format == Bc::Bc1 ? "DXT1" : format == Bc::Bc3 ? "DXT5" : "DX10");
    for (int i = 0; i < 5; ++i)
        put32(h, 0);
    put32(h, 0x1000 | 0x400000 | 0x8); // texture, mip map, complex
    for (int i = 0; i < 4; ++i)
        put32(h, 0);
    if (format == Bc::Bc7) {
        put32(h, 98); // BC7_UNORM
        put32(h, 3); // a 2D texture
        put32(h, 0);
        put32(h, 1);
        put32(h, 0);
    }
    return h;
}

// Builds a complete texture with its whole mip chain. The size follows from format and dimensions:
// 1024 by 1024 in BC1 has 87383 blocks of 8 bytes, which with the header makes 699192 bytes.
QByteArray textureFile(Bc format, int width, int height, Random &r)
{
    const int blockBytes = format == Bc::Bc1 ? 8 : 16;
    int mips = 1;
    // Counts levels until the longer side is down to 1 pixel: 1024 gives 11 levels and 2048 gives
    // 12. The shorter side reaches 1 earlier and is held there by the max below.
    while ((std::max(width, height) >> (mips - 1)) > 1)
        ++mips;
    auto levelSize = [&](int level) {
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        // Rounds each side up to whole blocks of 4 pixels, so levels of 2 by 2 and 1 by 1 still
        // take one block each.
        return uint32_t(((w + 3) / 4) * ((h + 3) / 4) * blockBytes);
    };
    QByteArray b = ddsHeader(format, width, height, mips, levelSize(0));
    const int start = b.size();
    uint64_t total = 0;
    for (int level = 0; level < mips; ++level)
        total += levelSize(level);
    b.resize(start + int(total));
    // Must be taken after the resize, which may move the array to new memory. It then runs through
    // all levels without a gap, exactly as far as total allows.
    auto *out = reinterpret_cast<uint8_t *>(b.data()) + start;
    // Braced initialisers are evaluated left to right, so the order of the two draws is fixed. The
    // mask clears bits 0, 5 and 11 of the base, the ones that the noise in the colour blocks
    // flips.
    BlockSource source{r, format, r.chance(0.6), uint32_t(r.next() & 0xF7DE)};
    for (int level = 0; level < mips; ++level) {
        const int w = std::max(1, width >> level), h = std::max(1, height >> level);
        for (int by = 0; by < (h + 3) / 4; ++by)
            for (int bx = 0; bx < (w + 3) / 4; ++bx, out += blockBytes)
                source.block(bx, by, out);
    }
    return b;
}

// The id must have four characters. An odd body is followed by a zero byte that the length does
// not count: 3 bytes are stored with length 3 in a chunk of 12 bytes.
QByteArray riffChunk(const char *id, const QByteArray &body)
{
    QByteArray c(id, 4);
    put32(c, uint32_t(body.size()));
    c += body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

// A PCM wave file: two voices of slowly gliding tones over noise, 16-bit
// stereo at 44.1 kHz.
QByteArray waveFile(int size, Random &r)
{
    QByteArray fmt;
    // PCM, 2 channels, 44100 frames a second of 4 bytes each, and 16 bits a sample.
    put16(fmt, 1);
    put16(fmt, 2);
    put32(fmt, 44100);
    put32(fmt, 44100 * 4);
    put16(fmt, 4);
    put16(fmt, 16);
    // 44 bytes go to the RIFF header (12), the format chunk (24) and the head of the data chunk
    // (8). A frame is two 16-bit samples.
    const int frames = std::max(1, (size - 44) / 4);
    QByteArray data(frames * 4, '\0');
    auto *samples = reinterpret_cast<uint8_t *>(data.data());
    double p1 = 0, p2 = 0, f1 = 220.0 + r.below(200), f2 = 330.0 + r.below(300);
    const double step = 2.0 * 3.14159265358979323846 / 44100.0;
    for (int i = 0; i < frames; ++i) {
        if (i % 4410 == 0) { // every 0.1 s the tones glide a little
            f1 = std::clamp(f1 + double(r.between(-20, 20)), 80.0, 1200.0);
            f2 = std::clamp(f2 + double(r.between(-20, 20)), 80.0, 1800.0);
        }
        // Adding up the phase keeps the wave continuous when the frequency changes. Computing it
        // from the time and the new frequency would make it jump at every glide.
        p1 += f1 * step;
        p2 += f2 * step;
        // Swells between 0 and 1 with a period of about 628000 frames, or 14 seconds.
        const double envelope = 0.5 + 0.5 * std::sin(double(i) * 1e-5);
        // Noise from -1024 to 1023. With the tone's peak of 9000 the left channel stays within
        // about 10000 either way and the right one lower still, so no sample overflows 16 bits.
        const int noise = int(r.next() & 0x7FF) - 0x400;
        const int left = int(9000.0 * envelope * std::sin(p1)) + noise;
        const int right = int(7000.0 * envelope * std::sin(p2)) + noise / 2;
        // Low byte first, negative samples in two's complement: -2 becomes FE FF.
        samples[4 * i] = uint8_t(left);
        samples[4 * i + 1] = uint8_t(left >> 8);
        samples[4 * i + 2] = uint8_t(right);
        samples[4 * i + 3] = uint8_t(right >> 8);
    }
    QByteArray b("RIFF");
    const QByteArray body = "WAVE" + riffChunk("fmt ", fmt) + riffChunk("data", data);
    // The RIFF length counts what follows it, so it leaves out the first 8 bytes of the file.
    put32(b, uint32_t(body.size()));
    b += body;
    b.resize(size);
    return b;
}

// A compressed music stream: a small header, a table of packet positions
// (rising numbers) and packets of high-entropy data.
QByteArray streamFile(int size, Random &r)
{
    QByteArray fmt;
    put16(fmt, 0x0161);
    put16(fmt, 2);
    put32(fmt, 44100);
    put32(fmt, 6000);
    put16(fmt, 2230);
    put16(fmt, 16);
    put16(fmt, 0);
    // A packet is taken as 2230 bytes, the block size given in the format chunk. The table holds
    // one running total for each packet, so 5 MiB of stream has 2351 entries that rise by 17920.
    const int packets = std::max(1, size / 2230);
    QByteArray table;
    for (int i = 0; i < packets; ++i)
        put32(table, uint32_t(i + 1) * 17920u);
    QByteArray data(std::max(0, size - table.size() - 64), '\0');
    // Fills eight bytes at a time; a remainder shorter than that keeps its zeros.
    for (int i = 0; i + 8 <= data.size(); i += 8) {
        const uint64_t v = r.next();
        std::memcpy(data.data() + i, &v, 8);
    }
    QByteArray b("RIFF");
    const QByteArray body = "XWMA" + riffChunk("fmt ", fmt) + riffChunk("dpds", table) + riffChunk("data", data);
    put32(b, uint32_t(body.size()));
    b += body;
    b.resize(size);
    return b;
}

// A voice file: lip-movement keys, then the compressed voice stream.
QByteArray voiceFile(int size, Random &r)
{
    QByteArray lip;
    // A key takes 6 bytes and there is one for each 400 bytes of file, so the keys stay a small
    // share. Short files still get four: 1024 bytes would give only two.
    const int keys = std::max(4, size / 400);
    for (int i = 0; i < keys; ++i) {
        putFloat(lip, float(i) / 30.0f);
        put8(lip, r.skewed(16));
        put8(lip, r.below(100));
    }
    QByteArray b("FUZE");
    put32(b, 1);
    // Tells a reader where the stream begins: 12 header bytes plus this length.
    put32(b, uint32_t(lip.size()));
    b += lip;
    // The stream gets what the header and keys leave. For a file of 1024 bytes those take 12 + 24,
    // so it is made 988 bytes long.
    b += streamFile(std::max(64, size - b.size()), r);
    b.resize(size);
    return b;
}

// ---- the trees ------------------------------------------------------------

enum class Kind { Mesh, Script, Movie, Xml, Text, Json, Strings, LongStrings, Material, Voice };

const char *const kCategories[] = {"Armor",     "Weapons",   "Clothes", "Furniture", "Architecture", "Effects",
                                   "Creatures", "Landscape", "Props",   "Interiors", "Vehicles",     "Decals"};
constexpr int kCategoryCount = int(sizeof kCategories / sizeof *kCategories);
const char *const kLanguages[] = {"en", "fr", "de", "es", "it", "pl", "ru", "ja"};

// Owns the generator and the vocabulary of one tree and keeps its record. Callers borrow both by
// reference, so their draws for paths and the builders' draws for content come from the same
// sequence. References from random() and words() must not outlive the writer.
class TreeWriter {
public:
    // The vocabulary gets a different seed, so its numbers do not repeat those that shape the
    // files. mkpath also succeeds for a folder that already exists.
    TreeWriter(const QString &folder, uint32_t seed) : m_random(seed), m_words(seed ^ 0x5A5A5A5Au)
    {
        m_tree.folder = QDir::cleanPath(folder);
        m_tree.ok = QDir().mkpath(m_tree.folder);
    }
    Random &random() { return m_random; }
    const Words &words() const { return m_words; }

    // Writes bytes at relative (a path below the tree's folder).
    void write(const QByteArray &relative, const QByteArray &bytes, bool texture = false)
    {
        // After a failure the callers keep generating and calling, but nothing more is written or
        // counted, and ok stays false until finish().
        if (!m_tree.ok)
            return;
        const QString path = m_tree.folder + '/' + QString::fromUtf8(relative);
        const QString dir = path.left(path.lastIndexOf('/'));
        // Asks the file system only once for each folder, since many files share one.
        if (!m_made.contains(dir)) {
            m_tree.ok = QDir().mkpath(dir);
            m_made.insert(dir);
        }
        QFile f(path);
        // Replaces an existing file of the same name. A short write counts as a failure, and the
        // totals below are reached only when write accepted all bytes, so they match the list of
        // files.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
            m_tree.ok = false;
            return;
        }
        // The part before the first slash, for example textures or sound, kept once however many
        // files lie below it.
        const QString top = QString::fromUtf8(relative.left(relative.indexOf('/')));
        if (!m_tree.topFolders.contains(top))
            m_tree.topFolders << top;
        m_tree.files << path;
        m_tree.bytes += bytes.size();
        m_tree.largest = std::max<qint64>(m_tree.largest, bytes.size());
        if (texture) {
            m_tree.textures << path;
            m_tree.textureBytes += bytes.size();
        }
    }

    // A small file of this kind; folder: its mod's folder within a
    // materials tree (for the texture paths materials name).
    QByteArray small(Kind kind, int size, const QByteArray &folder = QByteArray())
    {
        switch (kind) {
        case Kind::Mesh:
            return meshFile(size, m_random, m_words);
        case Kind::Script:
            return scriptFile(size, m_random, m_words);
        case Kind::Movie:
            return movieFile(size, m_random);
        case Kind::Xml:
            return xmlFile(size, m_random, m_words);
        case Kind::Text:
            return textFile(size, m_random, m_words);
        case Kind::Json:
            return jsonFile(size, m_random, m_words);
        case Kind::Strings:
            return stringsFile(size, m_random, m_words, false);
        case Kind::LongStrings:
            return stringsFile(size, m_random, m_words, true);
        case Kind::Material:
            return materialFile(size, m_random, m_words, folder);
        case Kind::Voice:
            return voiceFile(size, m_random);
        }
        return QByteArray();
    }

    // The top folders are sorted because they were noted in the order of their first file; the
    // file lists stay in the order of writing.
    GeneratedTree finish()
    {
        m_tree.topFolders.sort();
        return m_tree;
    }

private:
    Random m_random;
    Words m_words;
    GeneratedTree m_tree;
    QSet<QString> m_made;
};

// Sub-folders of each category of a mod: a few names each.
std::vector<std::vector<QByteArray>> subFolders(Random &r, const Words &w)
{
    std::vector<std::vector<QByteArray>> subs(kCategoryCount);
    for (auto &list : subs) {
        // At least two names for each category, so picking one by below(size) always finds an
        // entry.
        const int n = r.between(2, 6);
        for (int i = 0; i < n; ++i)
            list.push_back(w.capital(r));
    }
    return subs;
}

// Rounds to the nearest count but never below 1, so every kind of file appears even in a tiny
// tree: 16 at scale 0.25 gives 4, and 40 at scale 0.01 gives 1 instead of 0.
int scaled(int count, double scale)
{
    return std::max(1, int(std::lround(count * scale)));
}

} // namespace

// Writes one mod with large and small files of many kinds, the counts multiplied by scale and the
// file sizes left alone. Textures and sounds come first, then the small files, and the returned
// lists keep that order.
GeneratedTree writeModTree(const QString &folder, uint32_t seed, double scale)
{
    TreeWriter t(folder, seed);
    Random &r = t.random();
    const Words &w = t.words();
    const QByteArray mod = w.name(r);
    const auto subs = subFolders(r, w);
    // Goes into the file names because generated names may repeat. Without it a second file could
    // overwrite the first and still be counted. Names hold only letters, so the number cannot run
    // into them.
    int serial = 0;
    auto place = [&](const char *top, const QByteArray &extension, bool deep) {
        // Favours the first categories, so some folders are crowded and others nearly empty.
        const int c = int(r.skewed(kCategoryCount));
        QByteArray path = QByteArray(top) + "/" + mod + "/" + kCategories[c];
        if (deep)
            path += "/" + subs[size_t(c)][r.below(uint32_t(subs[size_t(c)].size()))];
        return path + "/" + w.name(r) + QByteArray::number(++serial) + extension;
    };
    // Spread over logarithms, so 4 to 16 KiB comes as often as 16 to 64 KiB, and small files
    // outnumber large ones.
    auto smallSize = [&] { return r.logSize(4 << 10, 64 << 10); };

    // Textures first: three maps for each of a set of models.
    const int sets = scaled(16, scale);
    // The three maps of a set share dimensions and stem but not format: the first alternates
    // between BC1 and BC7, the second is always BC7, and the third is BC3 in every third set and
    // otherwise BC1.
    for (int i = 0; i < sets; ++i) {
        static const int sides[][2] = {{1024, 1024}, {2048, 1024}, {2048, 2048}, {1024, 2048}};
        const int *side = sides[r.below(4)];
        const QByteArray stem = place("textures", QByteArray(), true);
        t.write(stem + "_d.dds", textureFile(i % 2 ? Bc::Bc7 : Bc::Bc1, side[0], side[1], r), true);
        t.write(stem + "_n.dds", textureFile(Bc::Bc7, side[0], side[1], r), true);
        t.write(stem + "_s.dds", textureFile(i % 3 ? Bc::Bc1 : Bc::Bc3, side[0], side[1], r), true);
    }
    const int sounds = scaled(5, scale);
    for (int i = 0; i < sounds; ++i) {
        const int size = r.between(5 << 20, 25 << 20);
        t.write(place("sound/fx", ".wav", false), waveFile(size, r));
        t.write("sound/music/" + mod + "/" + w.name(r) + QByteArray::number(++serial) + ".xwm",
                streamFile(r.between(5 << 20, 25 << 20), r));
        // One voice file fewer than there are sounds, except that a single sound still gets one:
        // five rounds write 5 + 5 + 4 = 14 files.
        if (i + 1 < sounds || sounds == 1)
            t.write("sound/voice/" + mod + ".esp/" + w.capital(r) + "Voice/" +
                        QByteArray::number(0x10000000u + r.below(0x1000000), 16) + "_1.fuz",
                    voiceFile(r.between(5 << 20, 25 << 20), r));
    }

    const int meshes = scaled(900, scale);
    for (int i = 0; i < meshes; ++i)
        t.write(place("meshes", ".nif", true), t.small(Kind::Mesh, smallSize()));
    const int materials = scaled(396, scale);
    for (int i = 0; i < materials; ++i)
        t.write(place("materials", ".bgsm", true), t.small(Kind::Material, smallSize(), mod));
    const int scripts = scaled(480, scale);
    for (int i = 0; i < scripts; ++i) {
        static const char *const fragments[] = {"Quests", "Terminals", "Scenes", "Packages"};
        // Every fourth script goes into a deeper folder, the others lie side by side in the mod's
        // own.
        const QByteArray dir = i % 4 == 0 ? "scripts/" + mod + "/Fragments/" + fragments[r.below(4)] : "scripts/" + mod;
        t.write(dir + "/" + w.name(r) + QByteArray::number(++serial) + ".pex", t.small(Kind::Script, smallSize()));
    }
    const int movies = scaled(70, scale);
    for (int i = 0; i < movies; ++i)
        t.write("interface/" + mod + "/" + w.name(r) + QByteArray::number(++serial) + ".swf",
                t.small(Kind::Movie, smallSize()));
    const int layouts = scaled(50, scale);
    for (int i = 0; i < layouts; ++i)
        t.write("interface/" + mod + "/Layouts/" + w.name(r) + QByteArray::number(++serial) + ".xml",
                t.small(Kind::Xml, smallSize()));
    const int texts = scaled(40, scale);
    for (int i = 0; i < texts; ++i)
        t.write("interface/Translations/" + mod + QByteArray::number(i) + "_" + kLanguages[i % 8] + ".txt",
                t.small(Kind::Text, smallSize()));
    const int configs = scaled(40, scale);
    for (int i = 0; i < configs; ++i)
        t.write("interface/Config/" + mod + "/" + w.name(r) + QByteArray::number(++serial) + ".json",
                t.small(Kind::Json, smallSize()));
    const int languages = scaled(8, scale);
    for (int i = 0; i < languages; ++i) {
        const QByteArray stem = "strings/" + mod + "_" + kLanguages[i % 8];
        t.write(stem + ".strings", t.small(Kind::Strings, smallSize()));
        t.write(stem + ".dlstrings", t.small(Kind::LongStrings, smallSize()));
        t.write(stem + ".ilstrings", t.small(Kind::LongStrings, smallSize()));
    }
    return t.finish();
}

// Writes textures only, all in one folder, from a fixed table of dimensions that no scale changes.
GeneratedTree writeTextureTree(const QString &folder, uint32_t seed)
{
    TreeWriter t(folder, seed);
    Random &r = t.random();
    const Words &w = t.words();
    const QByteArray mod = w.name(r);
    // 84 textures of 0.7 to 22 MB: a few 4096-pixel BC7 maps, many of
    // 2048, the rest small; BC7 (hardly compressible) beside BC1 and BC3.
    static const struct {
        int width, height, count;
    } kinds[] = {{4096, 4096, 6}, {4096, 2048, 6}, {2048, 2048, 28}, {2048, 1024, 20}, {1024, 1024, 24}};
    int serial = 0;
    for (const auto &k : kinds) {
        for (int i = 0; i < k.count; ++i) {
            // Formats take turns within each size, so all three occur at every resolution: the 28
            // textures of 2048 by 2048 are 10 in BC1, 9 in BC7 and 9 in BC3.
            const Bc format = i % 3 == 0 ? Bc::Bc1 : i % 3 == 1 ? Bc::Bc7 : Bc::Bc3;
            t.write("textures/" + mod + "/" + w.name(r) + QByteArray::number(++serial) + ".dds",
                    textureFile(format, k.width, k.height, r), true);
        }
    }
    return t.finish();
}

// Writes count small files of mixed kinds spread over several mods. A count of 0 leaves only the
// folder and an empty list.
GeneratedTree writeSmallFileTree(const QString &folder, int count, uint32_t seed)
{
    TreeWriter t(folder, seed);
    Random &r = t.random();
    const Words &w = t.words();
    struct Mod {
        QByteArray name;
        std::vector<std::vector<QByteArray>> subs;
        std::vector<QByteArray> voices;
    };
    std::vector<Mod> mods(5);
    for (Mod &m : mods) {
        m.name = w.name(r);
        m.subs = subFolders(r, w);
        // Six voices for each mod, the number that the voice paths below choose from.
        for (int i = 0; i < 6; ++i)
            m.voices.push_back(w.capital(r) + "Voice");
    }
    for (int i = 0; i < count; ++i) {
        const Mod &m = mods[r.skewed(uint32_t(mods.size()))];
        const int c = int(r.skewed(kCategoryCount));
        const QByteArray sub = m.subs[size_t(c)][r.below(uint32_t(m.subs[size_t(c)].size()))];
        // The running index keeps each path distinct, as the serial number does in the other
        // trees. Voice files carry the index in their hexadecimal number instead.
        const QByteArray leaf = w.name(r) + QByteArray::number(i);
        // 1 to 20 KiB with the middle of the distribution near 4.5 KiB, so most files are only a
        // few KiB.
        const int size = r.logSize(1 << 10, 20 << 10);
        // A percentage that the rising limits below divide: 40 meshes, 15 materials, 15 scripts,
        // 12 voices, 6 XML, 5 JSON, 4 texts and the remaining 3 movies. Changing one limit also
        // changes the share of the kind after it.
        const uint32_t pick = r.below(100);
        QByteArray path;
        Kind kind;
        if (pick < 40) {
            kind = Kind::Mesh;
            path = "meshes/" + m.name + "/" + kCategories[c] + "/" + sub +
                   (r.chance(0.3) ? "/" + w.capital(r, true) : QByteArray()) + "/" + leaf + ".nif";
        } else if (pick < 55) {
            kind = Kind::Material;
            path = "materials/" + m.name + "/" + kCategories[c] + "/" + sub + "/" + leaf + ".bgsm";
        } else if (pick < 70) {
            kind = Kind::Script;
            path = "scripts/" + m.name + (r.chance(0.3) ? QByteArray("/Fragments/Quests") : QByteArray()) + "/" + leaf +
                   ".pex";
        } else if (pick < 82) {
            kind = Kind::Voice;
            path = "sound/voice/" + m.name + ".esp/" + m.voices[r.below(6)] + "/" +
                   QByteArray::number(0x10000000u + uint32_t(i), 16) + "_1.fuz";
        } else if (pick < 88) {
            kind = Kind::Xml;
            path = "interface/" + m.name + "/Layouts/" + leaf + ".xml";
        } else if (pick < 93) {
            kind = Kind::Json;
            path = "interface/Config/" + m.name + "/" + leaf + ".json";
        } else if (pick < 97) {
            kind = Kind::Text;
            path = "interface/Translations/" + m.name + "/" + leaf + ".txt";
        } else {
            kind = Kind::Movie;
            path = "interface/" + m.name + "/" + leaf + ".swf";
        }
        // The mod's name matters only to materials, whose texture paths then point into the same
        // mod's folder.
        t.write(path, t.small(kind, size, m.name));
    }
    return t.finish();
}
