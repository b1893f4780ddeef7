// Reading a produced report back the way its reader would: the workbook's first
// sheet as cells (libzip + pugixml, shared strings resolved) and the PDF's text
// per page (pdftotext from poppler-utils). Suites that include this link libzip
// and pugixml.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

namespace kv::test {

// "1,234.56": the amount as the report prints it, written by the tests rather
// than taken from the module.
inline std::string Money(long long cents) {
    std::string whole = std::to_string(std::llabs(cents) / 100);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<std::size_t>(at), ",");
    char tail[8];
    std::snprintf(tail, sizeof tail, ".%02lld", std::llabs(cents) % 100);
    return (cents < 0 ? "-" : "") + whole + tail;
}

inline std::string ZipEntryText(const std::string& archive, const char* entry) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!zip) return {};
    std::string bytes;
    zip_stat_t stat;
    if (zip_stat(zip, entry, 0, &stat) == 0) {
        if (zip_file_t* file = zip_fopen(zip, entry, 0)) {
            bytes.resize(stat.size);
            const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
            bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
            zip_fclose(file);
        }
    }
    zip_close(zip);
    return bytes;
}

struct SheetCell {
    std::string text;  // a string cell's text, a number's value as written
    bool number = false;
    bool formula = false;
    double value = 0;
};

// Row -> column -> cell, both from 0.
using Sheet = std::map<int, std::map<int, SheetCell>>;

inline Sheet ReadFirstSheet(const std::string& xlsx) {
    Sheet sheet;
    pugi::xml_document strings, cells;
    const std::string sharedXml = ZipEntryText(xlsx, "xl/sharedStrings.xml");
    const std::string sheetXml = ZipEntryText(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_FALSE(sheetXml.empty()) << xlsx << " has no first sheet";
    strings.load_buffer(sharedXml.data(), sharedXml.size());
    cells.load_buffer(sheetXml.data(), sheetXml.size());
    std::vector<std::string> shared;
    for (pugi::xml_node si : strings.child("sst").children("si")) {
        std::string text;
        for (const pugi::xpath_node& t : si.select_nodes(".//t")) text += t.node().text().get();
        shared.push_back(text);
    }
    for (pugi::xml_node row : cells.child("worksheet").child("sheetData").children("row")) {
        for (pugi::xml_node c : row.children("c")) {
            const std::string ref = c.attribute("r").value();
            int column = 0;
            std::size_t i = 0;
            while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') column = column * 26 + (ref[i++] - 'A' + 1);
            const int r = std::stoi(ref.substr(i)) - 1;
            SheetCell cell;
            const std::string type = c.attribute("t").value();
            const std::string v = c.child("v").text().get();
            cell.formula = !c.child("f").empty();
            if (type == "s") {
                cell.text = shared.at(static_cast<std::size_t>(std::stoi(v)));
            } else if (type == "inlineStr") {
                cell.text = c.child("is").child("t").text().get();
            } else if (type == "str") {
                cell.text = v;
            } else if (!v.empty()) {
                cell.number = true;
                cell.value = std::stod(v);
                cell.text = v;
            }
            sheet[r][column - 1] = cell;
        }
    }
    return sheet;
}

// The PDF's text, one entry per page ("" entries when pdftotext is missing or fails).
inline QStringList PdfPages(const std::string& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed on " << pdf << ": " << process.readAllStandardError().toStdString();
        return {};
    }
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QChar('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

}  // namespace kv::test
