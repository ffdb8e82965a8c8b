// Writes and reads player-record files with our own codec, for the interop check against .NET.
//
//   unitdata_cli write OUT.bin LIBRARY [m_Member=value ...]   (unset members are 0/false)
//   unitdata_cli read IN.bin                                   (one JSON line, all 16 members)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "persistence/UnitData.h"
#include "persistence/UnitDataJson.h"
#include "platform/io/AtomicFile.h"

namespace {
using namespace velk;

// Edits one member by name through the NrbfClass form of the record. An unknown key, unparsable
// value or refused record returns false and leaves d as it was, since d is assigned only after
// FromNrbf succeeds.
bool Set(UnitData& d, std::string_view key, const std::string& value) {
    NrbfClass object = d.ToNrbf();
    for (NrbfMember& m : object.members) {
        if (m.name != key) continue;
        if (m.type == NrbfPrimitive::Boolean) {
            if (value != "true" && value != "false") return false;
            m.value = value == "true";
        } else {
            char* end = nullptr;
            // Base 0 accepts prefixes, so 0x10 gives 16 and 010 gives 8.
            m.value = std::strtoll(value.c_str(), &end, 0);
            // Refuses an empty value, where nothing was parsed, and trailing text such as 12x,
            // where end stops at the x.
            if (end == value.c_str() || *end != '\0') return false;
            m.type = NrbfPrimitive::Int64;  // range-checked by FromNrbf
        }
        UnitDataReadResult set = UnitData::FromNrbf(object);
        if (!set.ok) return false;
        d = set.data;
        return true;
    }
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string_view(argv[1]) == "write") {
        UnitData d;
        // Settings build on one another in argument order, so a repeated member keeps its last
        // value.
        for (int i = 4; i < argc; ++i) {
            std::string arg = argv[i];
            size_t eq = arg.find('=');
            if (eq == std::string::npos || !Set(d, std::string_view(arg).substr(0, eq), arg.substr(eq + 1))) {
                std::fprintf(stderr, "bad member setting: %s\n", argv[i]);
                return 2;
            }
        }
        // Reached only once every setting has been accepted, so a bad one exits with 2 before
        // OUT.bin is touched; a failed write exits with 1.
        return WriteFileAtomic(argv[2], d.ToBytes(argv[3])) ? 0 : 1;
    }
    if (argc == 3 && std::string_view(argv[1]) == "read") {
        auto bytes = ReadFileBytes(argv[2]);
        if (!bytes) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        UnitDataReadResult read = UnitData::FromBytes(*bytes);
        if (!read.ok) {
            std::fprintf(stderr, "refused: %s\n", read.error.c_str());
            return 1;
        }
        // Errors go to stderr, so stdout carries nothing but the JSON line.
        std::printf("%s\n", UnitDataToJson(read.data).c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: %s write OUT.bin LIBRARY [m_Member=value ...] | read IN.bin\n", argv[0]);
    return 2;
}
