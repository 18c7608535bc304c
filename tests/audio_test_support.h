#pragma once
// Helpers of the audio tests: an ALSA setup whose default device writes what the
// program plays to a file (through the unpaced null device), and Ogg Opus clips
// made from samples in memory.
#include <ogg/ogg.h>
#include <opus.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/tick.h"
#include "app/launch_settings.h"
#include "audio/audio_device.h"
#include "core/types.h"
#include "test_support.h"

// Points ALSA (read again by every Pa_Initialize) at a configuration written into
// a temporary directory. With `with_device` the default PCM is a file device
// capturing raw interleaved float frames to `capture_path`; without it the default
// PCM names a sound card that does not exist, so PortAudio finds no output device.
struct Alsa_Test_Setup {
    Temporary_Directory directory;
    std::string capture_path;

    explicit Alsa_Test_Setup(bool with_device) {
        capture_path = directory.path + "/captured.raw";
        // Self-contained on purpose: the system configuration would also make
        // PortAudio probe every plugin device it names (sound servers among them),
        // loading their libraries.
        std::string config;
        if (with_device)
            config = "pcm.null {\n  type null\n}\n"
                     "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \"" + capture_path + "\"\n  format \"raw\"\n}\n";
        else
            config = "pcm.!default {\n  type hw\n  card 99\n}\n";
        std::string config_path = directory.path + "/asound.conf";
        std::ofstream(config_path) << config;
        setenv("ALSA_CONFIG_PATH", config_path.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);  // PortAudio probes for a sound server too
    }
    ~Alsa_Test_Setup() {
        audio_shutdown();
        unsetenv("ALSA_CONFIG_PATH");
        launch_settings = Launch_Settings{};
    instance_is_server = true;
    }

    // What the device received, as interleaved floats.
    std::vector<f32> captured() const {
        std::ifstream file(capture_path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<f32> samples(bytes.size() / sizeof(f32));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(f32));
        return samples;
    }
};

// The null device runs as fast as the callback allows: wait for device buffers,
// never for time.
inline void wait_for_callbacks(u64 count) {
    u64 target = audio_device.callbacks.load() + count;
    while (audio_device.callbacks.load() < target) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Sources in the mixer once it has taken every command handed over so far: the
// callback that follows the one under way has.
inline s64 mixer_source_count() {
    if (mixer.mixed_on_device_thread) wait_for_callbacks(2);
    return audio_source_count(&mixer);
}

// Damage done to some audio packets of an encoded clip, leaving the Ogg framing
// valid so the clip still opens.
struct Opus_Packet_Damage {
    enum Kind { None, Scramble, Drop_Page, Invalid };
    Kind kind = None;
    s64 first_packet = 0;  // among the audio packets, 10 ms each
    s64 count = 0;
    s64 every = 1;  // of the packets from the first on, every this many up to count
};

// An Ogg Opus file (48 kHz, stereo) holding exactly `frames` interleaved frames.
inline std::vector<u8> encode_ogg_opus(const std::vector<f32>& interleaved, Opus_Packet_Damage damage = {}) {
    constexpr int FRAME = 480;  // 10 ms packets
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_AUDIO, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(96000));
    opus_int32 lookahead = 0;
    opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&lookahead));

    std::vector<u8> file;
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);
    auto write_pages = [&](bool flush, bool keep = true) {
        ogg_page page;
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            if (!keep) continue;
            file.insert(file.end(), page.header, page.header + page.header_len);
            file.insert(file.end(), page.body, page.body + page.body_len);
        }
    };

    u8 head[19] = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2};
    head[10] = u8(lookahead & 0xff);
    head[11] = u8(lookahead >> 8);
    u32 rate = 48000;
    std::memcpy(head + 12, &rate, 4);
    ogg_packet packet{};
    packet.packet = head;
    packet.bytes = sizeof head;
    packet.b_o_s = 1;
    ogg_stream_packetin(&stream, &packet);
    write_pages(true);

    u8 tags[16] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 0, 0, 0, 0, 0, 0, 0, 0};
    packet = {};
    packet.packet = tags;
    packet.bytes = sizeof tags;
    packet.packetno = 1;
    ogg_stream_packetin(&stream, &packet);
    write_pages(true);

    // The encoder delays its output by the lookahead, which the decoder skips; pad
    // the end so the last real frame is encoded too.
    s64 frames = s64(interleaved.size() / 2);
    std::vector<f32> padded(interleaved);
    s64 total = frames + lookahead;
    s64 packets = (total + FRAME - 1) / FRAME;
    padded.resize(size_t(packets * FRAME * 2), 0.0f);
    u8 encoded[4000];
    for (s64 p = 0; p < packets; p += 1) {
        opus_int32 bytes = opus_encode_float(encoder, padded.data() + p * FRAME * 2, FRAME, encoded, sizeof encoded);
        bool damaged = damage.kind != Opus_Packet_Damage::None && p >= damage.first_packet &&
                       p < damage.first_packet + damage.count && (p - damage.first_packet) % damage.every == 0;
        if (damaged && damage.kind == Opus_Packet_Damage::Scramble)
            for (opus_int32 i = 1; i < bytes; i += 1) encoded[i] = u8(p * 131 + i * 71 + (i >> 2) * 29);  // the TOC byte stays
        if (damaged && damage.kind == Opus_Packet_Damage::Invalid) {
            encoded[0] |= 0x03;  // code 3: a frame count follows...
            encoded[1] = 0;      // ...and zero frames is not allowed
            bytes = 2;
        }
        // Each damaged packet gets a page of its own, which is left out.
        if (damaged && damage.kind == Opus_Packet_Damage::Drop_Page) write_pages(true);
        packet = {};
        packet.packet = encoded;
        packet.bytes = bytes;
        packet.packetno = 2 + p;
        bool last = p == packets - 1;
        packet.e_o_s = last ? 1 : 0;
        packet.granulepos = last ? lookahead + frames : (p + 1) * FRAME;
        ogg_stream_packetin(&stream, &packet);
        if (damaged && damage.kind == Opus_Packet_Damage::Drop_Page)
            write_pages(true, false);
        else
            write_pages(false);
    }
    write_pages(true);
    ogg_stream_clear(&stream);
    opus_encoder_destroy(encoder);
    return file;
}

// `frames` frames of a sine of `frequency` Hz at 48 kHz, the same on both sides.
inline std::vector<f32> sine_frames(s64 frames, f32 frequency, f32 amplitude) {
    std::vector<f32> samples(size_t(frames * 2));
    for (s64 k = 0; k < frames; k += 1) {
        f32 value = amplitude * std::sin(2.0f * 3.14159265f * frequency * f32(k) / 48000.0f);
        samples[size_t(2 * k)] = value;
        samples[size_t(2 * k + 1)] = value;
    }
    return samples;
}
