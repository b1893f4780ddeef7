// The job request both application-server benchmarks send: a report request of the
// usual shape (12 environment entries, 10 range conditions) for the given user.
#pragma once

#include <cstdint>
#include <string>

#include "kv/Variant.h"

namespace kv {

inline Variant SampleRequest(const std::string& user) {
    Variant env = Variant::Array(1, 12);
    const char* texts[] = {"HRWR07", nullptr, nullptr, "C01", nullptr, "SDTest60", nullptr, "HRWR07S.Class1", "R"};
    for (int i = 1; i <= 9; ++i)
        if (texts[i - 1]) env[i] = Variant(texts[i - 1]);
    env[2] = Variant(std::int32_t{12});
    env[3] = Variant(std::int32_t{10});
    env[5] = Variant(user);
    env[7] = Variant::Date(45383.5);
    env[10] = Variant(std::int32_t{0});
    env[11] = Variant::Date(45383.5);
    env[12] = Variant("");
    Variant names = Variant::Array(1, 10), values = Variant::Array(1, 10);
    for (int i = 1; i <= 10; ++i) {
        names[i] = Variant::ArrayOf({Variant("Caption " + std::to_string(i)), Variant("ed" + std::to_string(i))});
        values[i] = Variant::ArrayOf({Variant("\x04"), Variant("001"), Variant("099")});
    }
    return Variant::ArrayOf({env, names, values});
}

}  // namespace kv
