// host_rules.json's "ranks" tables against the host core's header: every option the core
// takes (its enums in correlation_tests.h) has exactly one entry in the rules, under the same
// code, and the messages the header quotes are the rules' own words. The header is read as
// text, so a new enumerator or a changed code fails here until the rules say it too.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "host_rules.h"

namespace {

std::string headerText() {
  std::ifstream in(CORRELATION_TESTS_HEADER);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The enumerators (name -> value) of the header's enum block that holds `member`.
std::map<std::string, int> enumHolding(const std::string &header, const std::string &member) {
  static const std::regex block(R"(enum\s*\{([^}]*)\})");
  static const std::regex entry(R"((CUMULON_\w+)\s*=\s*(\d+))");
  for (auto b = std::sregex_iterator(header.begin(), header.end(), block);
       b != std::sregex_iterator(); ++b) {
    const std::string body = (*b)[1].str();
    std::map<std::string, int> found;
    for (auto e = std::sregex_iterator(body.begin(), body.end(), entry);
         e != std::sregex_iterator(); ++e)
      found[(*e)[1].str()] = std::stoi((*e)[2].str());
    if (found.count(member) != 0) return found;
  }
  return {};
}

TEST(HostRules, RankTablesNameExactlyTheCoreOptions) {
  const std::string header = headerText();
  ASSERT_FALSE(header.empty()) << CORRELATION_TESTS_HEADER;
  const nlohmann::json ranks = nlohmann::json::parse(depreport::hostRulesText()).at("ranks");
  for (const char *table : {"methods", "alternatives", "exact", "variants", "missing"}) {
    SCOPED_TRACE(table);
    const auto &rows = ranks.at(table);
    ASSERT_FALSE(rows.empty());
    std::map<std::string, int> inRules;
    std::set<std::string> names;
    for (const auto &row : rows) {
      inRules[row.at("enum").get<std::string>()] = row.at("code").get<int>();
      EXPECT_TRUE(names.insert(row.at("name").get<std::string>()).second) << row;
    }
    EXPECT_EQ(inRules, enumHolding(header, rows.at(0).at("enum").get<std::string>()));
  }
}

TEST(HostRules, RankMessagesAreTheCoreFlagsWords) {
  const std::string header = headerText();
  const nlohmann::json ranks = nlohmann::json::parse(depreport::hostRulesText()).at("ranks");
  const auto &messages = ranks.at("messages");
  for (const auto &[key, flag] : ranks.at("flags").items()) {
    SCOPED_TRACE(key);
    EXPECT_NE(header.find(flag.get<std::string>() + " ="), std::string::npos);
    EXPECT_TRUE(messages.contains(key));
  }
  // The words the header gives its flags are the rules' (and so every host's).
  for (const char *key : {"constant", "ties_not_exact"})
    EXPECT_NE(header.find("(\"" + messages.at(key).get<std::string>() + "\")"), std::string::npos)
        << key;
  const depreport::HostRules &r = depreport::hostRules();
  EXPECT_EQ(r.constantWarning, messages.at("constant").get<std::string>());
  EXPECT_EQ(r.tiesNotExact, messages.at("ties_not_exact").get<std::string>());
  EXPECT_NE(r.exactTooLarge.find("{n}"), std::string::npos);
}

}  // namespace
