// The host list document: the endpoints of one user, as the web service keeps
// and hands them out, in Base64.

#include <iterator>

#include "agent/MsgBuilder.h"
#include "common/base/Base64.h"
#include "common/base/Log.h"
#include "common/base/TextHelpers.h"
#include "common/xml/XmlDataParser.h"
#include "common/xml/XmlTemplates.h"

namespace {

const ElementPath kHostListRoot = {"HostList"};

std::string ItemValue(const std::list<DataSetItem>& items, const char* name) {
  for (const DataSetItem& item : items)
    if (item.Name == name) return item.TextValue;
  return std::string();
}

}  // namespace

void MsgBuilder::BuildHostListXml(const HostList& hosts, std::string& out) {
  XmlDataParser parser;
  parser.Parse(HostListTemplate);
  parser.ClearRootChildren();
  DataSetList sets;
  for (const HostDataSet& host : hosts) {
    sets.emplace_back("Host", "",
                      std::list<DataSetItem>{{"HostType", host.HostType},
                                             {"UserNumID", std::to_string(static_cast<int32_t>(host.UserNumericID))},
                                             {"MAC", host.HostMAC},
                                             {"IP", host.HostIP},
                                             {"Port", std::to_string(host.HostPort)},
                                             {"HttpRessourcePath", host.HttpRessourcePath},
                                             {"HostPublicKey", host.PublicKey},
                                             {"TrafficFogKey", host.FogKey}});
  }
  parser.AddDataSets(kHostListRoot, sets);
  std::string printed;
  parser.Print(printed);
  out.clear();
  Base64EncodeToString(reinterpret_cast<const uint8_t*>(printed.data()), static_cast<int>(printed.size()), out);
}

bool MsgBuilder::ParseHostList(const std::string& base64, HostList& out) const {
  std::string document;
  Base64DecodeToString(base64, document);
  if (document.empty()) return false;
  XmlDataParser parser;
  parser.Parse(document);
  if (!parser.IsParsed()) return false;
  DataSetList hosts;
  parser.SelectDataSets("Host", kHostListRoot, hosts);
  for (const DataSet& host : hosts) {
    const std::string ip = ItemValue(host.items, "IP");
    const std::string portText = ItemValue(host.items, "Port");
    const std::string idText = ItemValue(host.items, "UserNumID");
    uint16_t port = 0;
    // Answers are outside input: a port out of range is not cut to 16 bits.
    if (!ParsePortText(portText, port) || !IsNonZeroDecimal(idText)) {
      LogToFile("a+", logPath_, "  ParseHostList : host %s skipped, UserNumID=%s Port=%s  ", ip.c_str(),
                idText.c_str(), portText.c_str());
      continue;
    }
    HostDataSet& added = out.emplace_back(ItemValue(host.items, "HostType"), LeadingDecimal(idText),
                                          ItemValue(host.items, "MAC"), ip, port,
                                          ItemValue(host.items, "HostPublicKey"),
                                          ItemValue(host.items, "TrafficFogKey"), 0);
    added.HttpRessourcePath = ItemValue(host.items, "HttpRessourcePath");
  }
  return true;
}
