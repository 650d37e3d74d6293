// The XML log as the log tree's fixed clock and host name make it.
#pragma once

#include <string>

namespace brel::test::xml_entries {

// Builds the expected text of the XML log: XmlEntry renders the fields of one entry, and XmlLog
// wraps the joined entries in the declaration and the root element. Nothing is escaped here, so
// callers give the texts as they should stand in the file.
inline std::string XmlLog(const std::string &entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><EventLog>" + entries + "</EventLog>";
}

// Time and computer name are missing because the fixture fixes them.
struct XmlFields {
    std::string type;
    std::string id;
    std::string messageID;  // empty: no EnhMsgID element
    std::string link;
    std::string userInfo;
    std::string source;
    std::string category;
    std::string description;
};

inline std::string XmlEntry(const XmlFields &e) {
    std::string s =
        "<LogEntry><TimeStamp>1700000000</TimeStamp><DateTime>Tue Nov 14 22:13:20 "
        "2023</DateTime><ComputerName>host1</ComputerName><Type>" +
        e.type + "</Type><ID>" + e.id + "</ID>";
    // The element is left out altogether, not written empty.
    if (!e.messageID.empty())
        s += "<EnhMsgID>" + e.messageID + "</EnhMsgID>";
    return s + "<Link>" + e.link + "</Link><UserInfo>" + e.userInfo + "</UserInfo><Source>" +
           e.source + "</Source><Category>" + e.category + "</Category><Description>" +
           e.description + "</Description><Data></Data></LogEntry>";
}

}  // namespace brel::test::xml_entries
