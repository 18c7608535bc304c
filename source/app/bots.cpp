// Bots for load tests: scripted clients in one process, each with a socket of its
// own, until SIGINT or SIGTERM. A bot whose connection is lost tries again after
// two seconds. Every ten seconds a line tells what the bots take from the server.
#include <time.h>

#include <memory>
#include <vector>

#include "app/launch_settings.h"
#include "app/startup_hooks.h"
#include "core/log.h"
#include "net/bot_client.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "platform/window_input.h"

namespace {

constexpr f64 BOT_RETRY_SECONDS = 2;
constexpr f64 BOT_REPORT_SECONDS = 10;

// One slot per bot for the whole run. On a retry the client inside is replaced, but the slot keeps
// counting: the *_before fields hold what earlier sockets received and sent, so reports show
// totals across reconnects.
struct Bot_Slot {
    std::unique_ptr<Bot_Client> bot;
    // The last status that was logged; each pass compares against it, so only changes are logged.
    Bot_Status reported = Bot_Status::Connecting;
    u64 retry_at_ns = 0;  // a lost bot starts again then
    u64 bytes_before = 0, messages_before = 0, inputs_before = 0;  // by earlier sockets of the slot
};

// Replaces the slot's client with a fresh one, which destroys the previous one, and names it "Bot
// <seed>". Resetting `reported` to Connecting makes the new connection's first Playing state get
// logged again. It returns whatever bot_start returns.
bool start_bot(Bot_Slot* slot, u32 seed) {
    slot->bot = std::make_unique<Bot_Client>();
    slot->bot->address = launch_settings.server_address;
    slot->bot->port = launch_settings.server_port;
    slot->bot->seed = seed;
    slot->bot->name = format("Bot %", seed);
    slot->reported = Bot_Status::Connecting;
    return bot_start(slot->bot.get());
}

// Adds each slot's earlier-socket counts to its current socket's counts, subtracts the totals from
// the previous report and divides by seconds times bot count. The result is an average per bot per
// second. For example, 10 bots over 10 s that received 5,000,000 more bytes give 5e6 / 1000 / 100
// = 50 kB/s. The new totals are then stored for the next report.
void report_load(const std::vector<Bot_Slot>& slots, f64 seconds, u64* last_bytes, u64* last_messages, u64* last_inputs) {
    u64 bytes = 0, messages = 0, inputs = 0, playing = 0;
    for (const Bot_Slot& slot : slots) {
        bytes += slot.bytes_before + bot_bytes_received(*slot.bot);
        messages += slot.messages_before + slot.bot->messages_received;
        inputs += slot.inputs_before + slot.bot->inputs_sent;
        // The comparison adds 1 for each bot that is playing and 0 for every other bot.
        playing += slot.bot->status == Bot_Status::Playing;
    }
    f64 per_bot = seconds * f64(slots.size());
    log_message("Bots: % of % playing; each received % kB/s in % messages/s and sent % inputs/s", playing, slots.size(),
                f64(bytes - *last_bytes) / 1000.0 / per_bot, f64(messages - *last_messages) / per_bot, f64(inputs - *last_inputs) / per_bot);
    *last_bytes = bytes;
    *last_messages = messages;
    *last_inputs = inputs;
}

}  // namespace

int run_bots() {
    install_quit_signals();
    if (!transport_initialize()) {
        log_error("Could not initialize Enet.");
        return 1;
    }
    u32 count = u32(launch_settings.bot_count);
    u32 first_seed = u32(launch_settings.bot_seed);
    std::vector<Bot_Slot> slots(count);
    // Bot i always uses seed first_seed + i, also on every retry. A bot that fails to start is
    // only logged; its slot stays and is still serviced each pass.
    for (u32 i = 0; i < count; i += 1)
        if (!start_bot(&slots[i], first_seed + i)) log_error("Bot % could not start a connection to %:%.", i + 1, launch_settings.server_address,
                                                             launch_settings.server_port);
    log_message("Started % bots against %:%", count, launch_settings.server_address, launch_settings.server_port);

    u64 started_ns = clock_now_ns(), last_report_ns = started_ns;
    u64 last_bytes = 0, last_messages = 0, last_inputs = 0;
    while (!quit_signal_received()) {
        u64 now = clock_now_ns();
        for (u32 i = 0; i < count; i += 1) {
            Bot_Slot& slot = slots[i];
            bot_service(slot.bot.get(), now);
            Bot_Status status = slot.bot->status;
            // With no status change there is nothing to log. The only action is to restart a lost
            // bot once its retry time has passed.
            if (status == slot.reported) {
                if (status == Bot_Status::Lost && now >= slot.retry_at_ns) {
                    // The old socket's counters are folded into the slot before bot_stop and the
                    // restart replace the client. Without this, the report totals would fall back
                    // and the rates would go wrong.
                    slot.bytes_before += bot_bytes_received(*slot.bot);
                    slot.messages_before += slot.bot->messages_received;
                    slot.inputs_before += slot.bot->inputs_sent;
                    bot_stop(slot.bot.get());
                    start_bot(&slot, first_seed + i);
                }
                continue;
            }
            if (status == Bot_Status::Playing) log_message("Bot % joined as player %", i + 1, slot.bot->player_id);
            if (status == Bot_Status::Lost) {
                const char* reason = disconnect_reason_text(slot.bot->disconnect_reason);
                log_in_section(LOG_SECTION_NETWORK, WARNING, "Bot % lost its connection: %", i + 1, reason ? reason : "the server ended it or did not answer.");
                // The retry time is set only on the transition to Lost, so the two seconds count
                // from when the loss was first seen.
                slot.retry_at_ns = now + u64(BOT_RETRY_SECONDS * 1e9);
            }
            slot.reported = status;
        }
        // The elapsed time is measured again and passed to report_load, so the rates divide by the
        // real interval, which can run a little past ten seconds.
        if (seconds_between(last_report_ns, now) >= BOT_REPORT_SECONDS) {
            report_load(slots, seconds_between(last_report_ns, now), &last_bytes, &last_messages, &last_inputs);
            last_report_ns = now;
        }
        // Sleeping a millisecond between passes keeps the loop from spinning while still servicing
        // each bot many times per tick.
        timespec pause{0, 1000000};  // a millisecond: well inside a tick
        nanosleep(&pause, nullptr);
    }
    // Every bot is stopped before the transport is shut down.
    for (Bot_Slot& slot : slots) bot_stop(slot.bot.get());
    transport_deinitialize();
    log_message("Bots stopped after % s.", u64(seconds_between(started_ns, clock_now_ns())));
    return 0;
}
