/*
 * Turns the argument list into a Launch_Settings value and supplies the help text.
 * parse_command_line walks the arguments once, in order; each recognised flag sets one field, and
 * a flag with values reads the following arguments through a bounds-checked accessor. Numeric
 * values go through read_option_number, which takes the leading digits of the first token that
 * first_token finds, and --render-scale goes through parse_render_scale. Value arguments are not
 * skipped: the loop examines them too, and anything matching no flag, the program path included,
 * is passed over.
 */
#include "app/launch_settings.h"

#include "core/strings.h"

Launch_Settings launch_settings;

namespace {

// These characters end a token; the four punctuation marks among them are also returned by
// first_token as one-character tokens of their own.
bool is_token_end(char c) { return c == ' ' || c == '\t' || c == ';' || c == '=' || c == '(' || c == ')'; }

// Skips leading blanks and tabs, then returns one punctuation mark or the run up to the next token
// end: "  42;x" gives "42", " =3" gives "=", and an empty or all-blank argument gives an empty
// view.
std::string_view first_token(std::string_view argument) {
    size_t start = 0;
    while (start < argument.size() && (argument[start] == ' ' || argument[start] == '\t')) start += 1;
    argument.remove_prefix(start);
    if (argument.empty()) return {};
    char c = argument[0];
    // A leading mark is a token by itself, so "=5" reads as "=" and read_option_number returns 0
    // for it.
    if (c == ';' || c == '=' || c == '(' || c == ')') return argument.substr(0, 1);
    size_t end = 0;
    while (end < argument.size() && !is_token_end(argument[end])) end += 1;
    return argument.substr(0, end);
}

}  // namespace

s64 read_option_number(std::string_view argument) {
    std::string_view token = first_token(argument);
    u64 value = 0;
    for (char c : token) {
        // Reading stops at the first non-digit, so "1920px" gives 1920 and "-5" gives 0: a
        // negative number is never read.
        if (c < '0' || c > '9') break;
        value = value * 10 + u64(c - '0');  // wraps like an unchecked conversion; only the low bits are kept anyway
    }
    return s64(value);
}

// Digits before the point build the whole part; after it `place` steps 0.1, 0.01, ... and each
// digit adds digit times place. "0.75": '.' sets place 1, '7' adds 0.7, '5' adds 0.05. A second
// point finds place nonzero, falls to the last branch and fails.
bool parse_render_scale(std::string_view text, f32* scale) {
    // Digits, at most one point, nothing else: "0.75", "1", ".5".
    f64 value = 0, place = 0;
    bool digits = false;
    for (char c : text) {
        if (c == '.' && place == 0) place = 1;
        else if (c >= '0' && c <= '9') {
            digits = true;
            if (place == 0) value = value * 10 + (c - '0');
            else value += (c - '0') * (place /= 10);
        } else return false;
        // Gives up as soon as the value passes 10, so "100000" fails at "100" without reading
        // further; any such text would fail the range check anyway.
        if (value > 10) return false;
    }
    // The range is inclusive: "0.5" and "1.0" pass, "0.49" fails, and "." or an empty text fails
    // for having no digits.
    if (!digits || value < 0.5 || value > 1) return false;
    *scale = f32(value);
    return true;
}

Launch_Settings parse_command_line(const std::vector<std::string_view>& arguments) {
    Launch_Settings settings;
    // Past the end this gives an empty view, so "--width" as the last argument sets 0 and
    // "--client" alone leaves an empty address and port 0.
    auto at = [&](size_t i) -> std::string_view { return i < arguments.size() ? arguments[i] : std::string_view{}; };
    for (size_t i = 0; i < arguments.size(); i += 1) {
        std::string_view argument = arguments[i];
        if (argument == "--width") settings.window_width = read_option_number(at(i + 1));
        else if (argument == "--height") settings.window_height = read_option_number(at(i + 1));
        else if (argument == "--server" || argument == "--client") {
            // --server and --client share the address and port reading; only the role differs.
            settings.is_server = argument == "--server";
            settings.server_address = std::string(at(i + 1));
            // The cast keeps the low 16 bits: a port of 70000 becomes 4464.
            settings.server_port = u16(read_option_number(at(i + 2)));
        } else if (argument == "--windowed") settings.start_fullscreen = false;
        else if (argument == "--fullscreen") settings.start_fullscreen = true;
        else if (argument == "--quality") settings.graphics_quality = std::string(at(i + 1));
        else if (argument == "--validation") settings.validation = true;
        else if (argument == "--render-scale") {
            settings.render_scale_text = std::string(at(i + 1));
            // parse_render_scale writes the scale only on success; the reset below makes a later
            // invalid --render-scale override an earlier valid one, while the given text is kept
            // so the refusal can name it. As for every flag, the last occurrence wins.
            settings.render_scale_valid = parse_render_scale(settings.render_scale_text, &settings.render_scale);
            if (!settings.render_scale_valid) settings.render_scale = 1;
        }
        else if (argument == "--exit-after-frames") settings.exit_after_frames = read_option_number(at(i + 1));
        else if (argument == "--screenshot") settings.screenshot_path = std::string(at(i + 1));
        else if (argument == "--help") settings.show_help = true;
        else if (argument == "--headless") settings.headless = true;
        else if (argument == "--level") settings.level_name = std::string(at(i + 1));
        else if (argument == "--name") settings.player_name = std::string(at(i + 1));
        else if (argument == "--connections-per-address") settings.connections_per_address = read_option_number(at(i + 1));
        else if (argument == "--client-rate") settings.client_rate = read_option_number(at(i + 1));
        else if (argument == "--bot") settings.bot_count = 1;
        else if (argument == "--bots") settings.bot_count = read_option_number(at(i + 1));
        else if (argument == "--bot-seed") settings.bot_seed = read_option_number(at(i + 1));
        else if (argument == "--report-players") settings.report_players_seconds = f32(read_option_number(at(i + 1))) / 1000.0f;
    }
    return settings;
}

// The defaults in this text are written out here, not read from Launch_Settings, so a changed
// default needs changing in both.
std::string command_line_help() {
    return "Usage: quillmere [options]\n"
           "  --width N                 window client width (default 1920)\n"
           "  --height N                window client height (default 1080)\n"
           "  --server ADDRESS PORT     run as the server (the default role, port 7777)\n"
           "  --client ADDRESS PORT     connect to a server as a client\n"
           "  --name NAME               the name other players see (default: the login name)\n"
           "  --windowed                start in a window (default)\n"
           "  --fullscreen              start fullscreen\n"
           "  --quality low|medium|high graphics quality (default: chosen from the device)\n"
           "  --render-scale S          draw the 3-D scene at S times the window's width and height, S from 0.5\n"
           "                            to 1 (default 1); text and sprites stay at the window's size\n"
           "  --validation              load the Vulkan validation layer (debugging)\n"
           "  --headless                dedicated server: no window, no graphics, no sound\n"
           "  --level NAME              the level a headless server plays (default: the one editor_state.txt names)\n"
           "  --connections-per-address N   clients a server accepts from one address (default 8)\n"
           "  --client-rate BYTES_PER_SECOND   what a server sends each client at most (default 32000;\n"
           "                            from 4000 to 10000000)\n"
           "  --bot                     with --headless --client: one scripted player for load tests\n"
           "  --bots N                  with --headless --client: N scripted players, each with its own socket\n"
           "  --bot-seed N              the first bot's script (default 1; the next bots take N+1, N+2, ...)\n"
           "Options for testing:\n"
           "  --exit-after-frames N     end the main loop after N frames\n"
           "  --screenshot FILE.png     write the last composed frame to FILE.png\n"
           "  --report-players MS       log every player's position every MS milliseconds in play,\n"
           "                            and every snowball burst\n"
           "  --help                    print this text\n";
}
