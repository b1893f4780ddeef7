// The texts of the completion notice: the recipient list that travels with a
// job, the portal's user request and the portal's answer. Pure functions over
// pugixml's DOM, so every value is escaped as the XML needs and outside text is
// read without trusting it (no entity expansion, sizes bounded).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace kv {

// The columns of the recipient grid: ID, name, mobile, mail, user type and the
// three delivery flags (message, SMS, mail).
inline constexpr int kRecipientColumns = 8;
enum RecipientColumn { rcID, rcName, rcMob, rcMail, rcType, rcMsg, rcSms, rcMailFlag };
using RecipientCells = std::array<QString, kRecipientColumns>;

// A recipient list loads into at most this many rows, and a text longer than
// kMaxRecipientsXmlBytes is not loaded at all: the list comes back from schemes
// and hosts, and a hostile one must not make a grid of a million rows.
inline constexpr int kMaxRecipientRows = 1000;
inline constexpr int kMaxRecipientsXmlBytes = 1024 * 1024;
// A portal answer is read only up to this size (the web-service library stops there too).
inline constexpr int kMaxPortalAnswerBytes = 8 * 1024 * 1024;

// The user types the dialog can offer; only one of them is offered at a time.
inline const QString kSystemUserType = QStringLiteral("1.系统用户");
inline const QString kPortalUserType = QStringLiteral("5.Portal用户");
// The declaration every recipient list starts with.
inline const QString kRecipientsDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"GB2312\"?>");
// The list of a confirmed dialog without recipients.
inline const QString kNoRecipients = QStringLiteral("N");

// The grid rows as the recipient list: R1, R2, ... for the rows whose ID is not
// blank, in grid order, with ID, Name, Mob and Mail (when not empty), Type (the
// type cell's first character, when it is not empty) and Msg (three "Y"/"N").
// "N" when no row has an ID. Characters XML cannot carry (controls other than
// tab and line breaks) are left out.
QString RecipientsXmlFromRows(const std::vector<RecipientCells>& rows);

// A recipient list as grid rows: one row per child of the document element (at
// least one row, at most kMaxRecipientRows), row k filled from the element
// "R<k>" when there is one. The type cell gets the offered type whose first
// character is the element's Type (empty when none is offered); a flag cell is
// "Y" where Msg holds "Y" and empty otherwise. Text that is not XML, or is too
// long, gives the one empty row.
std::vector<RecipientCells> RecipientRowsFromXml(const QString& xml, const QStringList& offeredTypes);

// The list that names the submitting user: notified by message, as a portal user.
QString DefaultRecipientsXml(const QString& userId);

// The locale the portal is asked in, from the system code page.
QString PortalLocale(const QString& systemCodePage);

// The portal's request for all its users, with the user and company escaped as
// attribute values.
QString PortalUserRequest(const QString& userId, const QString& companyId, const QString& systemCodePage);

struct PortalUser {
    QString Id;
    QString Name;
    friend bool operator==(const PortalUser&, const PortalUser&) = default;
};

struct PortalAnswer {
    // The answer loaded and its first Status has code "0".
    bool Ok = false;
    // Why not: the first Status's Description, or the reason the text did not load.
    QString Description;
    // Each Record's Id and Name field values, in document order; a Record without
    // one of the two fields is skipped.
    std::vector<PortalUser> Users;
};

// Reads the portal's answer (the bytes of the answer file). UTF-8, UTF-16 with
// a byte order mark, and GB2312/GBK/GB18030 or Big5 as the declaration names them.
PortalAnswer ReadPortalAnswer(const QByteArray& answer);

}  // namespace kv
