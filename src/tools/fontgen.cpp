// fontgen - turns an 8 x 8 PSF console font into the glyph table of the PC character set.
//
//   fontgen FONT.psf OUT.cpp
//
// Runs at build time, so the program itself reads no font file.  The font's
// Unicode table says which glyph shows which character; each code of code page
// 437 is looked up by its Unicode value (code 127 is the house sign, U+2302).
// A code the font lacks stays blank; a font without ASCII or the house sign is
// refused, so a wrong font file fails the build instead of showing blanks.  A few
// characters a bench note needs are drawn here when the font shows them with another
// character's glyph.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Unicode value of each code of code page 437, as the PC's display adapter draws it.
// clang-format off
static const uint16_t cp437_unicode[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

static constexpr uint32_t no_glyph = 0xFFFFFFFF;

// Glyphs drawn here, one byte a row, bit 7 left, for characters that Debian's 8 x 8
// console fonts draw with another character's glyph: their omega is the box corner of
// 0xD9, so "4.7 kΩ" would read "4.7 k┘".  Each is used only when the font's glyph for
// the code is also the glyph of another code.
struct drawn_glyph {
    int code;
    uint8_t rows[8];
};

// DESIGN: One comment for the whole screen, on row 40
// clang-format off
static const drawn_glyph drawn_glyphs[] = {
    // ..###...  .##.##..  ##...##.  ##...##.  .##.##..  .##.##..  ###.###.  ........
    {0xEA, {0x38, 0x6C, 0xC6, 0xC6, 0x6C, 0x6C, 0xEE, 0x00}},  // Ω, omega (ohm)
};
// clang-format on

struct font {
    std::vector<uint8_t> glyphs;  // glyph_count * 8 bytes
    uint32_t glyph_count = 0;
    uint32_t glyph_of_code[256];  // glyph for each code page 437 code
};

static void map_unicode(font &f, uint32_t glyph, uint32_t unicode) {
    for (int code = 0; code < 256; code++) {
        if (cp437_unicode[code] == unicode && f.glyph_of_code[code] == no_glyph) {
            f.glyph_of_code[code] = glyph;
        }
    }
}

// PSF version 1: 4-byte header, 256 or 512 glyphs, Unicode table of 16-bit values.
static bool read_psf1(const std::vector<uint8_t> &file, font &f) {
    uint8_t mode = file[2];
    uint8_t height = file[3];
    if (height != 8) {
        std::fprintf(stderr, "fontgen: glyphs are %u rows high, not 8\n", height);
        return false;
    }
    f.glyph_count = (mode & 0x01) ? 512 : 256;
    size_t table = 4 + size_t(f.glyph_count) * 8;
    if (file.size() < table || !(mode & 0x02)) {
        std::fprintf(stderr, "fontgen: font is short or has no Unicode table\n");
        return false;
    }
    f.glyphs.assign(file.begin() + 4, file.begin() + table);
    size_t at = table;
    for (uint32_t glyph = 0; glyph < f.glyph_count && at + 1 < file.size(); glyph++) {
        bool sequence = false;
        while (at + 1 < file.size()) {
            uint16_t value = uint16_t(file[at] | (file[at + 1] << 8));
            at += 2;
            if (value == 0xFFFF) {
                break;
            }
            if (value == 0xFFFE) {
                sequence = true;  // combining sequences follow: not single characters
            } else if (!sequence) {
                map_unicode(f, glyph, value);
            }
        }
    }
    return true;
}

// PSF version 2: 32-byte header, Unicode table in UTF-8.
static bool read_psf2(const std::vector<uint8_t> &file, font &f) {
    auto word = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    if (file.size() < 32) {
        return false;
    }
    uint32_t header_size = word(8), flags = word(12), count = word(16), char_size = word(20);
    uint32_t height = word(24), width = word(28);
    if (height != 8 || width != 8 || char_size != 8) {
        std::fprintf(stderr, "fontgen: glyphs are %u x %u, not 8 x 8\n", width, height);
        return false;
    }
    size_t table = header_size + size_t(count) * 8;
    if (file.size() < table || !(flags & 1)) {
        std::fprintf(stderr, "fontgen: font is short or has no Unicode table\n");
        return false;
    }
    f.glyph_count = count;
    f.glyphs.assign(file.begin() + header_size, file.begin() + table);
    size_t at = table;
    for (uint32_t glyph = 0; glyph < count && at < file.size(); glyph++) {
        bool sequence = false;
        while (at < file.size() && file[at] != 0xFF) {
            uint8_t lead = file[at];
            if (lead == 0xFE) {
                sequence = true;
                at++;
                continue;
            }
            int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            uint32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
            at++;
            for (int i = 0; i < extra && at < file.size(); i++, at++) {
                value = value << 6 | (file[at] & 0x3F);
            }
            if (!sequence) {
                map_unicode(f, glyph, value);
            }
        }
        at++;  // the 0xFF that ends this glyph's entry
    }
    return true;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen FONT.psf OUT.cpp\n");
        return 2;
    }
    std::FILE *in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<uint8_t> file;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        file.insert(file.end(), chunk, chunk + got);
    }
    std::fclose(in);

    font f;
    for (uint32_t &g : f.glyph_of_code) {
        g = no_glyph;
    }
    bool ok = false;
    if (file.size() >= 4 && file[0] == 0x36 && file[1] == 0x04) {
        ok = read_psf1(file, f);
    } else if (file.size() >= 4 && file[0] == 0x72 && file[1] == 0xB5 && file[2] == 0x4A &&
               file[3] == 0x86) {
        ok = read_psf2(file, f);
    } else {
        std::fprintf(stderr, "fontgen: %s is not a PSF font\n", argv[1]);
    }
    if (!ok) {
        return 1;
    }
    for (int code = 32; code < 128; code++) {
        if (f.glyph_of_code[code] == no_glyph) {
            std::fprintf(stderr, "fontgen: the font has no glyph for U+%04X (code %d)\n",
                         cp437_unicode[code], code);
            return 1;
        }
    }

    uint8_t bits_of[256][8] = {};
    for (int code = 0; code < 256; code++) {
        for (int row = 0; row < 8 && f.glyph_of_code[code] != no_glyph; row++) {
            bits_of[code][row] = f.glyphs[size_t(f.glyph_of_code[code]) * 8 + row];
        }
    }
    for (const drawn_glyph &drawn : drawn_glyphs) {
        bool borrowed = f.glyph_of_code[drawn.code] == no_glyph;
        for (int other = 0; other < 256 && !borrowed; other++) {
            borrowed =
                other != drawn.code && std::memcmp(bits_of[other], bits_of[drawn.code], 8) == 0;
        }
        if (borrowed) {
            std::memcpy(bits_of[drawn.code], drawn.rows, 8);
        }
    }

    std::FILE *out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "// Made at build time by fontgen from %s; do not edit.\n", argv[1]);
    std::fprintf(out, "#include \"platform/platform.h\"\n\n");
    std::fprintf(out, "const unsigned char font_8x8[256][8] = {\n");
    for (int code = 0; code < 256; code++) {
        std::fprintf(out, "    {");
        for (int row = 0; row < 8; row++) {
            std::fprintf(out, "0x%02X%s", bits_of[code][row], row < 7 ? ", " : "");
        }
        std::fprintf(out, "},  // %d\n", code);
    }
    std::fprintf(out, "};\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
