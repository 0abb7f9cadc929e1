/*
 * Checks how YAML text turns into the JSON value that the rest of the tool works on, and which
 * texts are refused. Some texts go straight to ReadYaml, whose result holds a document or an
 * error, along with the keys given twice. Others go through ParseDocumentText, which accepts JSON
 * as well and reports into a problem list the test owns. A document can come back together with
 * problems, so both are looked at.
 */
#include "cli/yaml_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cli/desired_state.h"

namespace {

using nlohmann::json;
using zvcli::ReadYaml;

TEST(YamlDocumentTest, ABlockDocumentReadsAsItsJson) {
    const char* text = R"(# the office's teams
version: 1
teams:
  - name: "Uplink #1"
    type: failsafe
    # " #" starts a comment in YAML: names with a number sign are quoted
    members: ["Trevik Gigabit Server Adapter #1", 'Trevik Gigabit Server Adapter #2']
    failbackDelay: 30
    preferredPrimary: ~
    staticMac: null
    vlans:
      - {name: Sales, vlanId: 0x0A, tagged: true}
      - name: "10"
        vlanId: 0o14
        tagged: False
    properties:
      "*JumboPacket": 9014
      ratio: 1.5e1
)";
    zvcli::YamlReading read = ReadYaml(text, "office.yaml");
    ASSERT_TRUE(read.document) << read.error;
    // The notations are resolved by value: 0x0A is 10, 0o14 is 8 + 4 = 12, 1.5e1 is 15.0, and both
    // ~ and null become JSON null. The quoted "10" stays a string.
    EXPECT_EQ(*read.document, json::parse(R"({"version": 1, "teams": [{"name": "Uplink #1", "type": "failsafe",
                  "members": ["Trevik Gigabit Server Adapter #1", "Trevik Gigabit Server Adapter #2"],
                  "failbackDelay": 30, "preferredPrimary": null, "staticMac": null,
                  "vlans": [{"name": "Sales", "vlanId": 10, "tagged": true}, {"name": "10", "vlanId": 12, "tagged": false}],
                  "properties": {"*JumboPacket": 9014, "ratio": 15.0}}]})"));
    EXPECT_TRUE(read.keysTwice.empty());
}

TEST(YamlDocumentTest, NumbersKeepTheirSizeForTheChecks) {
    // The values sit at the edges of the integer types: -2^63 for the signed one, 2^64 - 1 for the
    // unsigned one. The third is about 1e20, beyond both, and must become a floating-point number;
    // wrapped into a small integer it could pass a later range check.
    zvcli::YamlReading read = ReadYaml(
        "a: -9223372036854775808\nb: 18446744073709551615\nc: 99999999999999999999\n"
        "d: '42'\n",
        "");
    ASSERT_TRUE(read.document) << read.error;
    EXPECT_EQ((*read.document)["a"], INT64_MIN);
    EXPECT_EQ((*read.document)["b"], UINT64_MAX);
    EXPECT_TRUE((*read.document)["c"].is_number_float());
    EXPECT_EQ((*read.document)["d"], "42");
}

TEST(YamlDocumentTest, WhatADocumentNeedsNotIsRefusedWithWhere) {
    struct Row {
        const char* quirk;
        const char* text;
        const char* says;
    } rows[] = {
        {"an alias", "a: &x [1]\nb: *x\n", "line 1, column 4: an anchor"},
        {"an alias alone", "a: 1\nb: *x\n", "line 2, column 4: an alias"},
        {"a tag", "a: !!binary aGk=\n", "line 1, column 4: the tag tag:yaml.org,2002:binary"},
        {"two documents", "a: 1\n---\nb: 2\n", "line 2, column 1: more than one document"},
        {"a key that is a list", "? [a, b]\n: 1\n", "line 1, column 3: a key that is a mapping"},
        {"a number beyond a double", "a: 1e400\n", "line 1, column 4: number overflow: 1e400"},
        {"broken indentation", "a:\n  b: 1\n c: 2\n", "doc.yaml line 3, column"},
        {"a tab", "a:\n\tb: 1\n", "doc.yaml line 2, column"},
    };
    for (const Row& row : rows) {
        // Each refusal must leave the document empty and say where the text went wrong. The two
        // rows of broken layout stop at the word "column", so they fix the line but not the
        // parser's exact column.
        SCOPED_TRACE(row.quirk);
        zvcli::YamlReading read = ReadYaml(row.text, "doc.yaml");
        EXPECT_FALSE(read.document);
        EXPECT_NE(read.error.find(row.says), std::string::npos) << read.error;
    }
}

TEST(YamlDocumentTest, TheDocumentReaderTakesYamlWithTheSameChecks) {
    std::vector<zvcli::desired::Problem> problems;
    auto document = zvcli::desired::ParseDocumentText(
        "version: 1\nteams:\n  - name: A\n    name: B\n    type: failsafe\n    members: [x]\nteams: []\n", problems,
        "t.yaml");
    ASSERT_TRUE(document);
    ASSERT_EQ(problems.size(), 2u);
    // The repeated key inside the team comes before the repeated top-level one. Neither stops the
    // reading, so the returned document alone does not show that the text was faultless.
    EXPECT_EQ(problems[0].Line(), "teams[0].name: is given twice in one mapping");
    EXPECT_EQ(problems[1].Line(), "teams: is given twice in one mapping");

    // A text that opens as JSON keeps JSON's error; a scalar is neither.
    problems.clear();
    EXPECT_FALSE(zvcli::desired::ParseDocumentText("{\"version\": 1,\n  teams: []}", problems, "t.json"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].text.find("t.json line 2, column 4"), std::string::npos) << problems[0].text;
    problems.clear();
    EXPECT_FALSE(zvcli::desired::ParseDocumentText("just words", problems, "t.txt"));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].text, "t.txt is neither a JSON object nor a YAML mapping");
}

TEST(YamlDocumentTest, TheInstalledExamplesAreOneDocument) {
    auto read = [](const char* name) {
        std::ifstream in(std::string(ZV_SOURCE_DIR) + "/packaging/doc/" + name);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::vector<zvcli::desired::Problem> problems;
    auto yaml = zvcli::desired::ParseDocumentText(read("office.yaml"), problems, "office.yaml");
    auto json = zvcli::desired::ParseDocumentText(read("office.json"), problems, "office.json");
    ASSERT_TRUE(yaml && json);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(*yaml, *json);
    // The left side of && runs first, so problems.empty() also covers what ParseDocument has just
    // added.
    EXPECT_TRUE(zvcli::desired::ParseDocument(*yaml, problems).size() == 1 && problems.empty())
        << (problems.empty() ? "" : problems[0].Line());
}

}  // namespace
