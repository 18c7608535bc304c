// Content tool: paints the game's procedural textures as PNG files.
// Run by hand when a texture changes: texture_generator root/resource
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// Holds an 8-bit RGBA buffer, row by row with 4 bytes per pixel, zero-filled so that unpainted
// pixels are transparent black.
struct Image {
    int width, height;
    std::vector<uint8_t> rgba;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w * h * 4), 0) {}
    void set(int x, int y, float r, float g, float b, float a = 1) {
        // The byte offset is (y * width + x) * 4 and is not bounds-checked, so callers must keep x
        // and y inside the image.
        uint8_t* p = &rgba[size_t((y * width + x) * 4)];
        // Each channel is clamped to 0..1, then scaled to 0..255 and rounded; for example 0.93
        // gives 237.15, stored as 237, and 1.2 is clipped to 255.
        auto c = [](float v) { return uint8_t(std::lround(std::fmin(1.0f, std::fmax(0.0f, v)) * 255)); };
        p[0] = c(r), p[1] = c(g), p[2] = c(b), p[3] = c(a);
    }
};

// Small deterministic value noise.
float hash(int x, int y, int seed) {
    // The unsigned multiplications wrap modulo 2^32, so negative coordinates still hash to a
    // defined value.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Only the low 16 bits are kept, then divided by 65535, so the result lies in 0..1.
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

float noise(float x, float y, int seed) {
    // floor rather than truncation, so that negative coordinates pick the lattice cell below them.
    int xi = int(std::floor(x)), yi = int(std::floor(y));
    float fx = x - xi, fy = y - yi;
    float a = hash(xi, yi, seed), b = hash(xi + 1, yi, seed), c = hash(xi, yi + 1, seed), d = hash(xi + 1, yi + 1, seed);
    // Plain bilinear blend of the four corner hashes; with fx = 0.25, top is a + 0.25 * (b - a).
    float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

Image default_texture() {
    // Meshes without a material show their vertex colours through it: nearly white,
    // with a faint check so that a missing texture can still be told apart.
    Image image(64, 64);
    for (int y = 0; y < 64; y += 1)
        for (int x = 0; x < 64; x += 1) {
            // Squares are 8 pixels wide and the sum of the square indices picks the shade; x = 9,
            // y = 0 gives 1 + 0, which is odd, so v = 1.0.
            bool odd = ((x / 8) + (y / 8)) % 2;
            float v = odd ? 1.0f : 0.93f;
            image.set(x, y, v, v, v);
        }
    return image;
}

Image blockout_unit_gray() {
    // One texture repeat is one world unit: a light field with a dark edge line and
    // a fainter half-unit line.
    Image image(256, 256);
    for (int y = 0; y < 256; y += 1)
        for (int x = 0; x < 256; x += 1) {
            float v = 0.72f;
            // The border is 3 pixels on each side (0..2 and 253..255), and 127 and 128 are the two
            // middle columns and rows of 256.
            if (x < 3 || y < 3 || x > 252 || y > 252) v = 0.42f;
            else if (x == 127 || x == 128 || y == 127 || y == 128) v = 0.62f;
            image.set(x, y, v, v, v);
        }
    return image;
}

Image reticle() {
    Image image(64, 64);
    for (int y = 0; y < 64; y += 1)
        for (int x = 0; x < 64; x += 1) {
            // 31.5 is the centre between pixels 31 and 32.
            float dx = x - 31.5f, dy = y - 31.5f;
            float r = std::sqrt(dx * dx + dy * dy);
            // Ring alpha falls from 1 at radius 12 to 0 at 1.5 pixels either side; the dot fades
            // to 0 at radius 2.5, and the larger of the two wins.
            float ring = std::fmax(0.0f, 1.0f - std::fabs(r - 12.0f) / 1.5f);
            float dot = std::fmax(0.0f, 1.0f - r / 2.5f);
            float a = std::fmax(ring, dot);
            image.set(x, y, 1, 1, 1, a);
        }
    return image;
}

Image particle_sand() {
    Image image(32, 32);
    for (int y = 0; y < 32; y += 1)
        for (int x = 0; x < 32; x += 1) {
            float dx = x - 15.5f, dy = y - 15.5f;
            // Alpha falls linearly to 0 at radius 15.5 and is squared for a softer edge; halfway
            // out, 0.5 becomes 0.25.
            float a = std::fmax(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy) / 15.5f);
            image.set(x, y, 1, 1, 1, a * a);
        }
    return image;
}

Image bark_and_needles(int seed, float r, float g, float b) {
    Image image(128, 128);
    for (int y = 0; y < 128; y += 1)
        for (int x = 0; x < 128; x += 1) {
            // Two octaves with weights 0.6 and 0.4 keep n in 0..1, so shade spans 0.7..1.2;
            // channels above 1 are clipped by set.
            float n = 0.6f * noise(x / 8.0f, y / 8.0f, seed) + 0.4f * noise(x / 3.0f, y / 3.0f, seed + 1);
            float shade = 0.7f + 0.5f * n;
            image.set(x, y, r * shade, g * shade, b * shade);
        }
    return image;
}

Image normal_map(int seed) {
    Image image(128, 128);
    auto height = [&](int x, int y) { return noise(x / 6.0f, y / 6.0f, seed); };
    for (int y = 0; y < 128; y += 1)
        for (int x = 0; x < 128; x += 1) {
            // Central differences; & 127 wraps indices into 0..127, and x + 127 acts as x - 1.
            float dx = height((x + 1) & 127, y) - height((x + 127) & 127, y);
            float dy = height(x, (y + 1) & 127) - height(x, (y + 127) & 127);
            // The gradient is doubled for stronger relief, then the normal is normalised and
            // mapped from -1..1 to 0..1; a flat spot stores about (128, 128, 255).
            float nx = -dx * 2, ny = -dy * 2, nz = 1;
            float l = std::sqrt(nx * nx + ny * ny + nz * nz);
            image.set(x, y, nx / l * 0.5f + 0.5f, ny / l * 0.5f + 0.5f, nz / l * 0.5f + 0.5f);
        }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: texture_generator RESOURCE_DIR\n");
        return 2;
    }
    // create_directories also makes missing parent folders.
    std::string root = std::string(argv[1]) + "/textures/";
    std::filesystem::create_directories(root);
    struct Item { const char* name; Image image; };
    Item items[] = {
        {"default_texture.png", default_texture()},
        {"blockout_unit_gray.png", blockout_unit_gray()},
        {"reticle.png", reticle()},
        {"particle_sand.png", particle_sand()},
        {"tree_pine_1_base.png", bark_and_needles(7, 0.25f, 0.45f, 0.3f)},
        {"tree_pine_1_normal.png", normal_map(8)},
        {"tree_01_base.png", bark_and_needles(9, 0.35f, 0.55f, 0.25f)},
    };
    for (const Item& item : items) {
        std::string path = root + item.name;
        // Row stride is width * 4 bytes; a zero return stops the loop, leaving files already
        // written in place.
        if (!stbi_write_png(path.c_str(), item.image.width, item.image.height, 4, item.image.rgba.data(), item.image.width * 4)) {
            std::fprintf(stderr, "error: could not write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: %d x %d\n", item.name, item.image.width, item.image.height);
    }
    return 0;
}
