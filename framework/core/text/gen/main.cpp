// Build-time generator of the GB/Big5 conversion tables.
//
//   kx_gen_gbbig5 <output.cpp>
//
// BIG2GB: 22719 entries for the Big5 codes 0xA140..0xFFFF - 0xA140 + 0xA140,
// entry i for code 0xA140 + i. GB2BIG: 24158 entries for GB codes from 0xA1A1.
// Each entry is the target character's two bytes (lead byte in the high byte),
// 0 for "no character". A code is decoded with ICU, mapped per character with
// ICU's Traditional-Simplified (or Simplified-Traditional) transliteration, and
// encoded in the other code page; when the mapped character has no encoding
// there, the unmapped character is tried.
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace icu;

namespace {

struct Conv
{
    UConverter *cnv = nullptr;
    explicit Conv(const char *name)
    {
        UErrorCode st = U_ZERO_ERROR;
        cnv = ucnv_open(name, &st);
        if (U_FAILURE(st)) {
            std::fprintf(stderr, "ucnv_open(%s): %s\n", name, u_errorName(st));
            std::exit(1);
        }
        st = U_ZERO_ERROR;
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
        st = U_ZERO_ERROR;
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &st);
    }
    ~Conv() { ucnv_close(cnv); }

    // One double-byte code -> the text, or empty when it is not a character.
    UnicodeString decode(unsigned code) const
    {
        char in[2] = {char(code >> 8), char(code & 0xFF)};
        UChar out[8];
        UErrorCode st = U_ZERO_ERROR;
        ucnv_reset(cnv);
        int32_t n = ucnv_toUChars(cnv, out, 8, in, 2, &st);
        if (U_FAILURE(st) || n <= 0)
            return {};
        UnicodeString s(out, n);
        if (s.length() == 1 && (s.charAt(0) == 0xFFFD || s.charAt(0) == 0x1A))
            return {};
        return s;
    }

    // A text -> its two-byte code, or 0 when it is not exactly one double-byte character.
    unsigned encode(const UnicodeString &s) const
    {
        if (s.isEmpty())
            return 0;
        char out[8];
        UErrorCode st = U_ZERO_ERROR;
        ucnv_reset(cnv);
        int32_t n = ucnv_fromUChars(cnv, out, 8, s.getBuffer(), s.length(), &st);
        if (U_FAILURE(st) || n != 2 || (unsigned char)out[0] < 0x81)
            return 0;
        return ((unsigned char)out[0] << 8) | (unsigned char)out[1];
    }
};

std::unique_ptr<Transliterator> translit(const char *id)
{
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<Transliterator> t(Transliterator::createInstance(UnicodeString(id), UTRANS_FORWARD, st));
    if (U_FAILURE(st) || !t) {
        std::fprintf(stderr, "Transliterator %s: %s\n", id, u_errorName(st));
        std::exit(1);
    }
    return t;
}

std::vector<unsigned> build(const Conv &from, const Conv &to, Transliterator &t, unsigned base, unsigned count)
{
    std::vector<unsigned> table(count, 0);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned code = base + i;
        if ((code & 0xFF) < 0x40)
            continue; // trail bytes below 0x40 are never characters here
        UnicodeString s = from.decode(code);
        if (s.isEmpty())
            continue;
        UnicodeString mapped(s);
        t.transliterate(mapped);
        unsigned target = to.encode(mapped);
        if (!target)
            target = to.encode(s);
        table[i] = target;
    }
    return table;
}

void emit(FILE *f, const char *name, const std::vector<unsigned> &table)
{
    std::fprintf(f, "extern const unsigned short %s[%zu] = {\n", name, table.size());
    for (size_t i = 0; i < table.size(); ++i)
        std::fprintf(f, "0x%04X,%s", table[i], (i % 12 == 11) ? "\n" : "");
    std::fprintf(f, "\n};\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    Conv big5("windows-950-2000");
    Conv gbk("windows-936-2000");
    auto t2s = translit("Traditional-Simplified");
    auto s2t = translit("Simplified-Traditional");

    const auto big2gb = build(big5, gbk, *t2s, 0xA140, 22719);
    const auto gb2big = build(gbk, big5, *s2t, 0xA1A1, 24158);

    const std::string tmp = std::string(argv[1]) + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    std::fprintf(f, "// Generated at build time by kx_gen_gbbig5 from ICU data. Do not edit.\n");
    std::fprintf(f, "#include \"framework/core/text/GbBig5Tables.h\"\n\n");
    emit(f, "kBig2GbTable", big2gb);
    emit(f, "kGb2BigTable", gb2big);
    if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
