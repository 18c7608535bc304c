// The rules of players' names, and the roster a client keeps of names and hits.
#include <gtest/gtest.h>

#include "game/match_hud.h"
#include "game/match_roster.h"
#include "game/player_names.h"

namespace {
// Repeats one three-byte UTF-8 character, so count characters make 3 × count bytes, for example 24
// giving 72.
std::string snowmen(int count) {
    std::string text;
    for (int i = 0; i < count; i += 1) text += "\xe2\x9b\x84";
    return text;
}
}  // namespace

TEST(Player_Names, NamesAreCleanedOrRefused) {
    struct Case {
        const char* what;
        std::string wish;
        Player_Name_Refusal expected;
        std::string cleaned;
    };
    const std::vector<Case> cases = {
        {"plain", "Red", Player_Name_Refusal::None, "Red"},
        {"spaces at the ends", "  Blue  ", Player_Name_Refusal::None, "Blue"},
        {"control characters", "Re\x01" "d\n\x7f", Player_Name_Refusal::None, "Re?d??"},
        {"C1 control", "A\xc2\x85" "B", Player_Name_Refusal::None, "A?B"},
        {"invalid byte", "Bl\xffue", Player_Name_Refusal::None, "Bl?ue"},
        {"cut sequence at the end", "Bob\xe2\x82", Player_Name_Refusal::None, "Bob??"},
        {"overlong slash", "a\xc0\xaf" "b", Player_Name_Refusal::None, "a??b"},
        {"surrogate", "x\xed\xa0\x80y", Player_Name_Refusal::None, "x???y"},
        {"right-to-left override", "ab\xe2\x80\xae" "cd", Player_Name_Refusal::None, "ab?cd"},
        {"zero width space and byte order mark", "\xe2\x80\x8b" "a\xef\xbb\xbf", Player_Name_Refusal::None, "?a?"},
        {"letters beyond ASCII", "Zo\xc3\xab \xe2\x9b\x84", Player_Name_Refusal::None, "Zo\xc3\xab \xe2\x9b\x84"},
        {"24 characters of three bytes", snowmen(24), Player_Name_Refusal::None, snowmen(24)},
        {"25 characters", std::string(25, 'a'), Player_Name_Refusal::Too_Long, ""},
        {"300 bytes", std::string(300, 'z'), Player_Name_Refusal::Too_Long, ""},
        {"empty", "", Player_Name_Refusal::Empty, ""},
        {"only spaces", "    ", Player_Name_Refusal::Empty, ""},
    };
    for (const Case& c : cases) {
        // Seeded so the check proves the output is overwritten, and left empty, even when the name
        // is refused.
        std::string cleaned = "left over";
        EXPECT_EQ(clean_player_name(c.wish, &cleaned), c.expected) << c.what;
        EXPECT_EQ(cleaned, c.cleaned) << c.what;
    }
}

TEST(Player_Names, NamesAreMadeUniqueAndCutWholeForTheWire) {
    EXPECT_EQ(unique_player_name("Red", {"Blue"}), "Red");
    // Suffixes count up from 2 and skip every one already taken, so "Red (2)" being in use gives
    // "Red (3)".
    EXPECT_EQ(unique_player_name("Red", {"Red", "Red (2)", "Blue"}), "Red (3)");
    EXPECT_EQ(default_player_name(7), "Player 7");

    Net_Message message = player_name_message(3, snowmen(40));  // 120 bytes, more than a message holds
    EXPECT_EQ(message.player_name.player_id, 3);
    EXPECT_EQ(message.player_name.length, 111);  // 37 whole characters, not 112 bytes with a cut one
    std::string cleaned;
    // Even cut whole, 37 characters exceed the 24-character limit, so the receiver still refuses
    // the name.
    EXPECT_EQ(clean_player_name(player_name_of(message.player_name), &cleaned), Player_Name_Refusal::Too_Long);
}

TEST(Player_Names, TheScoreboardListsTheLeadersAndTheOwnPlayer) {
    Match_Roster roster;
    roster.own_id = 5;
    // Player 2 then leads with 20, followed by 1 (9), 3 (7), 4 (6) and 5 (5).
    for (u16 id = 1; id <= 5; id += 1) roster_player(&roster, id)->hits_scored = 10 - id;  // 1 leads, 5 (own) is last
    roster_player(&roster, 2)->hits_scored = 20;
    auto ids = [](const std::vector<const Roster_Player*>& rows) {
        std::vector<u16> result;
        for (const Roster_Player* row : rows) result.push_back(row->player_id);
        return result;
    };
    // Without the full list, the top three are shown and the own player is appended after them, so
    // 4 is skipped.
    EXPECT_EQ(ids(scoreboard_rows(roster, false)), (std::vector<u16>{2, 1, 3, 5}));
    EXPECT_EQ(ids(scoreboard_rows(roster, true)), (std::vector<u16>{2, 1, 3, 4, 5}));
    roster_player(&roster, 5)->hits_scored = 30;
    // When the own player is already among the top three, no extra row is added.
    EXPECT_EQ(ids(scoreboard_rows(roster, false)), (std::vector<u16>{5, 2, 1}));

    // A leaving player's line goes; hit lines name players, unknown ones by their default name, for three seconds.
    remove_roster_player(&roster, 2);
    EXPECT_EQ(ids(scoreboard_rows(roster, true)), (std::vector<u16>{5, 1, 3, 4}));
    roster_player(&roster, 1)->name = "Red";
    // The line naming the own id 5 is marked own; player 9 is not in the roster and is named by
    // its default name.
    add_hit_line(&roster, 1, 5, 10.0f);
    add_hit_line(&roster, 1, 9, 11.0f);
    ASSERT_EQ(roster.hit_lines.size(), 2u);
    EXPECT_EQ(roster.hit_lines[0].text, "Red hit Player 5");
    EXPECT_TRUE(roster.hit_lines[0].own);
    EXPECT_EQ(roster.hit_lines[1].text, "Red hit Player 9");
    EXPECT_FALSE(roster.hit_lines[1].own);
    // At 13.5 the line from 10.0 is older than three seconds and goes, while the one from 11.0
    // stays.
    expire_hit_lines(&roster, 13.5f);
    ASSERT_EQ(roster.hit_lines.size(), 1u);
    EXPECT_EQ(roster.hit_lines[0].text, "Red hit Player 9");

    // A close name tag is fully opaque, fades at middle range, and is gone past
    // NAME_TAG_GONE_METRES.
    EXPECT_EQ(name_tag_alpha(2), 1.0f);
    EXPECT_GT(name_tag_alpha(25), 0.0f);
    EXPECT_LT(name_tag_alpha(25), 1.0f);
    EXPECT_EQ(name_tag_alpha(NAME_TAG_GONE_METRES + 1), 0.0f);
}
