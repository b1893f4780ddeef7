// libFuzzer entry for the texts of the completion notice that come from outside:
// the recipient list (it returns through schemes and hosts) and the portal's
// answer. Any bytes give bounded rows or a failed answer with a reason, never a
// crash; rows that load write back as well-formed XML.
#include "jobs/KvNotifyXml.h"

#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const kv::PortalAnswer answer = kv::ReadPortalAnswer(bytes);
    if (answer.Ok && !answer.Description.isEmpty()) std::abort();
    if (!answer.Ok && !answer.Users.empty()) std::abort();

    const std::vector<kv::RecipientCells> rows =
        kv::RecipientRowsFromXml(QString::fromUtf8(bytes), {kv::kSystemUserType, kv::kPortalUserType});
    if (rows.empty() || rows.size() > static_cast<std::size_t>(kv::kMaxRecipientRows)) std::abort();
    const QString xml = kv::RecipientsXmlFromRows(rows);
    if (xml != kv::kNoRecipients) {
        const std::string text = xml.toStdString();
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size())) std::abort();
        // What was written loads back to the same list.
        if (kv::RecipientsXmlFromRows(kv::RecipientRowsFromXml(xml, {kv::kSystemUserType, kv::kPortalUserType})) != xml)
            std::abort();
    }
    return 0;
}
