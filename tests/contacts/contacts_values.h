// The values the contacts test application stores and the system test
// expects back from a fresh run: quotes, commas, line ends, leading blanks
// and a value of exactly 255 bytes of UTF-8.
#ifndef CONTACTS_VALUES_H
#define CONTACTS_VALUES_H

// é € ✓ and a 4-byte character: 12 bytes. 21 of them and "abc" make a
// value of exactly 255 bytes; 25 of them (300 bytes) are cut to 254, the
// last whole character before byte 256.
#define CT_UTF8_UNIT "\xC3\xA9\xE2\x82\xAC\xE2\x9C\x93\xF0\x9F\x98\x80"

struct CtValue {
    int field;
    const char* value;
};

inline const CtValue* CtValues(int* count)
{
    static const CtValue values[] = {
        {0, "a \"b\", c"},       {1, "one,two,,three"}, {2, "line\nbreak"},  {3, "crlf\r\nbreak"},
        {4, "  leading blanks"}, {5, "\"\""},           {14, "last, field"},
    };
    *count = (int)(sizeof values / sizeof values[0]);
    return values;
}

#endif
