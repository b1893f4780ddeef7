// libFuzzer target for the socket connection's wire codec (kv/Wire.h): frames,
// messages and values from arbitrary bytes. Built with -DKV_FUZZ=ON (docs/fuzzing.md);
// run e.g. as wire_fuzz -max_len=4096.
//
// Anything decoded must be readable at every index its bounds announce, encode
// again, and decode to the same encoding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kv/Wire.h"

namespace {

// Reads every element through the indexes its bounds announce (the way a client
// reads rows), so bounds that do not match the elements show up here.
std::size_t Touch(const kv::Variant& v) {
    std::size_t seen = 1;
    switch (v.Type()) {
    case kv::VarType::Array:
        if (v.ElementCount() == 0) return seen;  // an empty dimension: no index to read
        if (v.DimCount() == 1) {
            for (long long i = v.LowBound(1); i <= v.HighBound(1); ++i) seen += Touch(v[static_cast<int>(i)]);
        } else {
            for (long long j = v.LowBound(2); j <= v.HighBound(2); ++j)
                for (long long i = v.LowBound(1); i <= v.HighBound(1); ++i)
                    seen += Touch(v.At(static_cast<int>(i), static_cast<int>(j)));
        }
        if (seen - 1 < v.ElementCount()) std::abort();
        return seen;
    case kv::VarType::String:
    case kv::VarType::Bytes: (void)v.ToString().size(); return seen;
    case kv::VarType::Int: (void)v.ToInt(); return seen;
    case kv::VarType::Double:
    case kv::VarType::Date: (void)v.ToDouble(); return seen;
    case kv::VarType::Bool: (void)v.ToBool(); return seen;
    default: return seen;
    }
}

void CheckStable(const kv::Variant& v) {
    Touch(v);
    const std::string once = kv::wire::EncodeVariant(v);
    const std::string twice = kv::wire::EncodeVariant(kv::wire::DecodeVariant(once));
    if (once != twice) std::abort();
}

void FuzzValue(std::string_view bytes) {
    try {
        CheckStable(kv::wire::DecodeVariant(bytes));
    } catch (const kv::wire::EWireError&) {
    }
}

void FuzzMessage(std::string_view bytes) {
    try {
        const kv::wire::Message m = kv::wire::DecodeMessage(bytes);
        Touch(m.value);
        for (const kv::Variant& arg : m.args) Touch(arg);
        const std::string again = kv::wire::EncodeMessage(m);
        if (kv::wire::EncodeMessage(kv::wire::DecodeMessage(again)) != again) std::abort();
    } catch (const kv::wire::EWireError&) {
    }
}

// The stream cut into pieces of the sizes the first bytes say, as a socket would.
void FuzzStream(std::string_view bytes) {
    kv::wire::FrameReader reader(4096);
    std::size_t pos = 0;
    try {
        while (pos < bytes.size()) {
            const std::size_t piece = 1 + static_cast<unsigned char>(bytes[pos]) % 64;
            ++pos;
            reader.Feed(bytes.substr(pos, piece));
            pos += piece;
            while (auto body = reader.Take()) FuzzMessage(*body);
        }
    } catch (const kv::wire::EWireError&) {
        if (!reader.Failed()) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: FuzzValue(bytes); break;
    case 1: FuzzMessage(bytes); break;
    default: FuzzStream(bytes); break;
    }
    return 0;
}
