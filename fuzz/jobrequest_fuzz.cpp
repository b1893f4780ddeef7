// What the job runner reads from a stored request, which a client sent: the
// request decoded from its wire form and planned (the run moment, the period),
// and the recipient list of environment entry 12, both as the request carries
// it and as raw text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "JobPlan.h"
#include "JobRunner.h"
#include "kv/Wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    if (!kv::appserver::ReadRecipients(kv::Variant(std::string(bytes)), "U01", &why) && why.empty())
        std::abort();  // a refusal always says why
    try {
        const kv::Variant request = kv::wire::DecodeVariant(bytes);
        kv::appserver::PlanJob(request);
        if (const kv::Variant* entry = kv::appserver::EnvEntry(request, kv::appserver::kEnvRecipients))
            kv::appserver::ReadRecipients(*entry, "U01");
    } catch (const std::exception&) {
        // Not a wire value: refused, as the store would refuse it.
    }
    return 0;
}
