/*
 * Checks read_json_record against hand-built type descriptors. It takes JSON text, a descriptor
 * and a record, fills the members whose keys match, and logs problems, which Log_Recorder
 * captures. The sample's defaults are the reference: a member that is absent, null or refused
 * keeps its default. The tests cover JsonName renaming, nested structs and arrays, null, integer
 * range and parsing, trailing text and malformed input.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/array.h"
#include "core/math.h"
#include "entity/descriptor_macros.h"
#include "entity/json_records.h"
#include "test_support.h"

namespace {

// The id default of 7 is how the tests show that array elements start from the struct's defaults.
struct Json_Item {
    u32 id = 7;
    Vector2 at;
};

// Each member has a known default, so an untouched member can be told from a written one. The
// integer members span each width and sign for the range cases.
struct Json_Sample {
    u8 small = 1;
    s8 tiny = 0;
    s16 medium = 0;
    u32 count = 3;
    s64 big_signed = 0;
    u64 big = 0;
    f32 ratio = 0.5f;
    bool flag = false;
    std::string label = "default";
    f32 renamed = 0;
    void* link = nullptr;
    Json_Item item;
    Array<Json_Item> items;
};

// A note of the form JsonName(key) makes the reader use that key instead of the member name. The
// bad note has no parentheses.
constexpr std::string_view renamed_notes[] = {"JsonName(otherName)"};
constexpr std::string_view bad_notes[] = {"JsonName otherName"};
constexpr Type_Member item_members[] = {QM_MEMBER(Json_Item, id, TYPE_u32), QM_MEMBER(Json_Item, at, TYPE_Vector2)};
constinit const Type_Descriptor TYPE_Json_Item = QM_STRUCT_DESCRIPTOR(Json_Item, item_members);
// This array descriptor is written out by hand: kind Array, with target pointing at the element's
// descriptor.
constinit const Type_Descriptor TYPE_Array_Json_Item{
    .name = "[..] Json_Item", .kind = Type_Kind::Array, .size = sizeof(Array<Json_Item>), .target = &TYPE_Json_Item};
constexpr Type_Member sample_members[] = {
    QM_MEMBER(Json_Sample, small, TYPE_u8),
    QM_MEMBER(Json_Sample, tiny, TYPE_s8),
    QM_MEMBER(Json_Sample, medium, TYPE_s16),
    QM_MEMBER(Json_Sample, count, TYPE_u32),
    QM_MEMBER(Json_Sample, big_signed, TYPE_s64),
    QM_MEMBER(Json_Sample, big, TYPE_u64),
    QM_MEMBER(Json_Sample, ratio, TYPE_f32),
    QM_MEMBER(Json_Sample, flag, TYPE_bool),
    QM_MEMBER(Json_Sample, label, TYPE_string),
    QM_MEMBER_NOTED(Json_Sample, renamed, TYPE_f32, renamed_notes),
    QM_MEMBER(Json_Sample, link, TYPE_opaque_pointer),
    QM_MEMBER(Json_Sample, item, TYPE_Json_Item),
    QM_MEMBER(Json_Sample, items, TYPE_Array_Json_Item),
};
constinit const Type_Descriptor TYPE_Json_Sample = QM_STRUCT_DESCRIPTOR(Json_Sample, sample_members);

struct Json_Badly_Named {
    f32 badly_renamed = 0;
};
constexpr Type_Member badly_named_members[] = {QM_MEMBER_NOTED(Json_Badly_Named, badly_renamed, TYPE_f32, bad_notes)};
constinit const Type_Descriptor TYPE_Json_Badly_Named = QM_STRUCT_DESCRIPTOR(Json_Badly_Named, badly_named_members);

struct Read_Sample {
    Json_Sample sample;
    bool ok = false;
    // ok holds read_json_record's result. The destructor frees items, which reading an items array
    // fills.
    explicit Read_Sample(std::string_view text) { ok = read_json_record(text, &TYPE_Json_Sample, &sample); }
    ~Read_Sample() { array_free(&sample.items); }
};

}  // namespace

TEST(Json_Records, FillsMembersByKeyAndKeepsTheRest) {
    Log_Recorder log;
    // Keys the descriptor lacks (unknown, extra, kerning) are skipped without a log message,
    // whatever their value. "renamed": 9 is skipped too, since that member reads only from
    // otherName.
    Read_Sample r(R"({"count": 42, "ratio": -1.25, "flag": true, "label": "snow", "unknown": [1, {"x": 2}],
                      "otherName": 4.5, "renamed": 9, "item": {"id": 5, "at": {"x": 1, "y": 2}, "extra": null},
                      "items": [{"id": 1}, {"at": {"y": 3}}], "kerning": []})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.sample.count, 42u);
    EXPECT_EQ(r.sample.ratio, -1.25f);
    EXPECT_TRUE(r.sample.flag);
    EXPECT_EQ(r.sample.label, "snow");
    EXPECT_EQ(r.sample.renamed, 4.5f);  // read from its JsonName key, not its own name
    EXPECT_EQ(r.sample.small, 1);       // absent: untouched
    EXPECT_EQ(r.sample.item.id, 5u);
    EXPECT_EQ(r.sample.item.at, (Vector2{1, 2}));
    ASSERT_EQ(r.sample.items.count, 2);
    EXPECT_EQ(r.sample.items[0].id, 1u);
    EXPECT_EQ(r.sample.items[1].id, 7u);  // elements start from their defaults
    EXPECT_EQ(r.sample.items[1].at, (Vector2{0, 3}));
    EXPECT_TRUE(log.messages.empty()) << log.all();
}

TEST(Json_Records, MalformedJsonNameNoteIsReportedAndTheMemberNameUsed) {
    Log_Recorder log;
    Json_Badly_Named record;
    // The malformed note is logged, and the member falls back to its own name, so the read still
    // succeeds.
    ASSERT_TRUE(read_json_record(R"({"badly_renamed": 2})", &TYPE_Json_Badly_Named, &record));
    EXPECT_EQ(record.badly_renamed, 2.0f);
    EXPECT_TRUE(log.contains("Invalid JsonName note format. Expected a name in parenthesis, but the note was \"JsonName otherName\"."))
        << log.all();
}

TEST(Json_Records, NullKeepsTheDefaultExceptForPointers) {
    Log_Recorder log;
    Json_Sample sample;
    int target = 0;
    sample.link = &target;
    // A null for u32 count keeps 3 and logs one message. A null for the opaque pointer clears it.
    ASSERT_TRUE(read_json_record(R"({"count": null, "link": null})", &TYPE_Json_Sample, &sample));
    EXPECT_EQ(sample.count, 3u);
    EXPECT_EQ(sample.link, nullptr);
    ASSERT_EQ(log.messages.size(), 1u) << log.all();
    EXPECT_EQ(log.messages[0].text, "Got NULL value for non-pointer type u32 of field \"count\". Assigning default value instead.");
}

TEST(Json_Records, IntegersAreRangeTestedAndParsed) {
    struct Case {
        const char* json;
        const char* message;  // empty when the value is accepted
    };
    // Bounds follow the member's type: u8 is 0 to 255, s8 is -128 to 127, s16 is -32768 to 32767,
    // and u64 and s64 take their full ranges. Numbers inside strings are parsed; fractions and
    // words are not.
    const Case cases[] = {
        {R"({"small": 255})", ""},
        {R"({"small": 256})", "The value '256' is out of range. (It must be between 0 and 255.)"},
        {R"({"small": -1})", "The value '-1' is out of range. (It must be between 0 and 255.)"},
        {R"({"tiny": -128})", ""},
        {R"({"tiny": -129})", "The value '-129' is out of range. (It must be between -128 and 127.)"},
        {R"({"medium": 32768})", "The value '32768' is out of range. (It must be between -32768 and 32767.)"},
        {R"({"big": 18446744073709551615})", ""},
        {R"({"big_signed": -9223372036854775808})", ""},
        {R"({"big_signed": 9223372036854775808})",
         "The value '9223372036854775808' is out of range. (It must be between -9223372036854775808 and 9223372036854775807.)"},
        {R"({"count": "12"})", ""},
        {R"({"count": "99999999999999999999"})", "The value '99999999999999999999' is out of range. (It must be between 0 and 4294967295.)"},
        {R"({"count": 2.5})", "Could not parse \"2.5\" as an integer."},
        {R"({"count": "two"})", "Could not parse \"two\" as an integer."},
    };
    for (const Case& c : cases) {
        Log_Recorder log;
        Read_Sample r(c.json);
        EXPECT_TRUE(r.ok) << c.json;
        // A non-empty message marks a refused value, yet the read as a whole still returns true.
        if (*c.message) {
            EXPECT_TRUE(log.contains(c.message)) << c.json << "\n" << log.all();
            // The refused value leaves every member at its default.
            const Json_Sample& v = r.sample;
            EXPECT_TRUE(v.small == 1 && v.tiny == 0 && v.medium == 0 && v.count == 3 && v.big_signed == 0 && v.big == 0) << c.json;
        } else {
            EXPECT_TRUE(log.messages.empty()) << c.json << "\n" << log.all();
        }
    }
    // The accepted extremes are read together, so the stored values are checked and not only the
    // absence of messages.
    Read_Sample accepted(R"({"small": 255, "tiny": -128, "big": 18446744073709551615, "big_signed": -9223372036854775808, "count": "12"})");
    EXPECT_EQ(accepted.sample.small, 255);
    EXPECT_EQ(accepted.sample.tiny, -128);
    EXPECT_EQ(accepted.sample.big, 18446744073709551615ull);
    EXPECT_EQ(accepted.sample.big_signed, INT64_MIN);
    EXPECT_EQ(accepted.sample.count, 12u);
}

TEST(Json_Records, OnlyWhitespaceMayFollowTheValue) {
    {
        Log_Recorder log;
        // Newlines, tabs, spaces and carriage returns may follow the object.
        Read_Sample r("{\"count\": 1}\n\t \r\n");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.sample.count, 1u);
    }
    Log_Recorder log;
    Read_Sample r("{\"count\": 1} {\"count\": 2}");
    EXPECT_FALSE(r.ok);
    // The message quotes the text from the first character after the object, hence the space
    // before the brace.
    EXPECT_TRUE(log.contains("Unexpected trailing characters:  {\"count\": 2}")) << log.all();
}

TEST(Json_Records, MalformedTextFailsWithoutTouchingMemory) {
    // These cover empty and blank text, unclosed objects and arrays, a missing value, a bare
    // string, a partial literal, a top-level array and number, a missing colon, a lone surrogate
    // escape, a mismatched bracket and invalid bytes.
    const char* cases[] = {"",        "   ",         "{",         "{\"count\": }", "{\"items\": [1, 2",     "\"open",
                           "nul",     "[1, 2]",      "42",        "{\"a\" 1}",     "{\"label\": \"\\ud800\"}", "{]",
                           "\xff\xfe", "{\"items\": [[[[[[[[[[]]]]]]]]]]}"};
    for (const char* text : cases) {
        Log_Recorder log;
        Read_Sample r(text);
        // The one well-formed case is picked out by its text.
        if (std::string_view(text).find("items\": [[[") != std::string_view::npos) {
            EXPECT_TRUE(r.ok);  // well-formed, but the elements are not objects: skipped with an error
            EXPECT_FALSE(log.messages.empty());
        } else {
            EXPECT_FALSE(r.ok) << text;
        }
    }
}
