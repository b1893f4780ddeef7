// The report web page "GET /Server/ReportView.aspx?...": the HTML rendition of the
// run named by MainTable (kv/ReportFiles.h), under a line of the page's own texts
// in the address's culture. The report dialog builds the address:
//
//   UserID, CompanyID, DbName   who asks (shown on the page)
//   Culture                     en, zh-CHS or zh-CHT: the language of the page's texts
//   ReportID                    the program code; MainTable must begin with it
//   ExtName                     the extension name; MainTable must end with it
//   MainTable                   ProgramCode + JobNo + FileBase + ExtName: the run
//   IsPageBreak                 'N' or 'Y', apostrophes and all (or without them)
//   SendKey                     the moment of asking, YYYYMMDDHHMMSS
//
// Values are percent-decoded ('+' is a space); names match without regard to case.
// Answers: 200 the page; 400 a bad address (a readable page saying what is wrong);
// 404 no such page or no such report; 405 a method other than GET and HEAD; 500 a
// report too large to serve. A MainTable never names a file outside the report
// folder: it goes through SafeReportName, and a file that resolves elsewhere
// (a link) counts as missing.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "HttpRequest.h"

namespace kv::appserver {

inline constexpr const char* kReportViewPath = "/Server/ReportView.aspx";
// Larger than any report page the server module writes; a larger file is not sent.
inline constexpr std::size_t kMaxReportPageBytes = 16 * 1024 * 1024;

struct HttpAnswer {
    int status = 200;
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // beyond the usual ones
    std::string body;
};

// The answer to a whole request; folder is the report folder.
HttpAnswer ReportViewAnswer(const HttpRequest& request, const std::string& folder);

// The readable page of a request that could not be read (a 400, 431, 505 ...).
HttpAnswer ErrorAnswer(int status, const std::string& reason);

// Status line, headers (Content-Type, Content-Length, Connection: close, no
// caching, no sniffing) and, unless headOnly, the body.
std::string ResponseBytes(const HttpAnswer& answer, bool headOnly = false);

}  // namespace kv::appserver
