// Makes the font content the game packs: the TrueType file with its licence, the
// MTSDF atlas image and the JSON description of the atlas.
//
// Regenerate (needs Node and npm; run from the repository root):
//   (cd tools/fonts && npm install && node make_font_atlas.js)
//
// Writes root/resource/fonts/NAME.ttf, NAME.OFL.txt, NAME.json and
// root/resource/textures/fonts/NAME.png. The description holds one glyph entry per
// TrueType glyph index (entry i describes glyph i); plane bounds are in em units
// relative to the pen and baseline, atlas bounds in pixels with y growing upwards
// from the bottom of the image. Distance range 2 pixels, 32 pixels per em.
'use strict';
const fs = require('fs');
const path = require('path');
const opentype = require('opentype.js');
const { PNG } = require('pngjs');
const msdfgen = require('@circuitly/msdfgen');

const GLYPH_SIZE = 32;     // atlas pixels per em
const DISTANCE_RANGE = 2;  // atlas pixels covered by the distance field's range
const PADDING = 1;         // empty pixels between glyph boxes in the atlas

const repository = path.resolve(__dirname, '..', '..');
const fonts = [
    {
        name: 'sharetechmono',
        ttf: require.resolve('@expo-google-fonts/share-tech-mono/400Regular/ShareTechMono_400Regular.ttf'),
        licence: require.resolve('@expo-google-fonts/share-tech-mono/LICENSE_FONT'),
    },
];

const round = (value) => Math.round(value * 1e6) / 1e6;

// Contours of a glyph in font units (y up), as the distance-field generator takes them.
function glyph_shape(glyph) {
    const contours = [];
    let edges = null;
    let start = null;
    let pen = null;
    const close = () => {
        if (edges && pen && (pen.x !== start.x || pen.y !== start.y)) edges.push({ type: 'linear', points: [pen, start] });
        if (edges && edges.length) contours.push({ edges });
        edges = null;
    };
    for (const c of glyph.path.commands) {
        if (c.type === 'M') {
            close();
            edges = [];
            start = pen = { x: c.x, y: c.y };
        } else if (c.type === 'L') {
            const to = { x: c.x, y: c.y };
            if (to.x !== pen.x || to.y !== pen.y) edges.push({ type: 'linear', points: [pen, to] });
            pen = to;
        } else if (c.type === 'Q') {
            const to = { x: c.x, y: c.y };
            edges.push({ type: 'quadratic', points: [pen, { x: c.x1, y: c.y1 }, to] });
            pen = to;
        } else if (c.type === 'C') {
            const to = { x: c.x, y: c.y };
            edges.push({ type: 'cubic', points: [pen, { x: c.x1, y: c.y1 }, { x: c.x2, y: c.y2 }, to] });
            pen = to;
        } else if (c.type === 'Z') {
            close();
        }
    }
    close();
    return { contours, inverseYAxis: false };
}

// Rows of boxes from the tallest down, in the smallest square (a multiple of 4) they fit.
function pack(boxes) {
    const order = boxes.map((_, i) => i).filter((i) => boxes[i]).sort((a, b) => boxes[b].h - boxes[a].h || a - b);
    const area = order.reduce((sum, i) => sum + (boxes[i].w + PADDING) * (boxes[i].h + PADDING), 0);
    for (let side = Math.ceil(Math.sqrt(area) / 4) * 4; ; side += 4) {
        const places = [];
        let x = PADDING, y = PADDING, row = 0, fits = true;
        for (const i of order) {
            const { w, h } = boxes[i];
            if (x + w + PADDING > side) { x = PADDING; y += row + PADDING; row = 0; }
            if (x + w + PADDING > side || y + h + PADDING > side) { fits = false; break; }
            places[i] = { x, y };
            x += w + PADDING;
            row = Math.max(row, h);
        }
        if (fits) return { side, places };
    }
}

function make_font(font) {
    const bytes = fs.readFileSync(font.ttf);
    const face = opentype.parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length));
    const upem = face.unitsPerEm;
    const scale = GLYPH_SIZE / upem;  // atlas pixels per font unit

    // Each visible glyph gets a box of whole pixels around its outline plus half the range.
    const glyphs = [];
    const boxes = [];
    for (let index = 0; index < face.numGlyphs; index += 1) {
        const glyph = face.glyphs.get(index);
        const shape = glyph_shape(glyph);
        const entry = { index, advance: round(glyph.advanceWidth / upem) };
        glyphs.push(entry);
        if (!shape.contours.length) { boxes.push(null); continue; }
        const bounds = glyph.getBoundingBox();
        const l = bounds.x1 * scale - DISTANCE_RANGE / 2, r = bounds.x2 * scale + DISTANCE_RANGE / 2;
        const b = bounds.y1 * scale - DISTANCE_RANGE / 2, t = bounds.y2 * scale + DISTANCE_RANGE / 2;
        const w = Math.ceil(r - l), h = Math.ceil(t - b);
        const left = l - (w - (r - l)) / 2, bottom = b - (h - (t - b)) / 2;  // box corner, glyph pixels
        boxes.push({ w, h, left, bottom, shape });
    }

    const { side, places } = pack(boxes);
    const image = new PNG({ width: side, height: side });
    image.data.fill(0);
    for (let index = 0; index < boxes.length; index += 1) {
        const box = boxes[index];
        if (!box) continue;
        const place = places[index];
        const field = msdfgen.generateMTSDF(box.shape, {
            scale,
            range: DISTANCE_RANGE / scale,
            translate: { x: -box.left / scale, y: -box.bottom / scale },
            width: box.w,
            height: box.h,
        });
        // The generator's first row is the box's bottom row; images store the top row first.
        for (let row = 0; row < box.h; row += 1) {
            const from = row * box.w * 4;
            const to = ((place.y + box.h - 1 - row) * side + place.x) * 4;
            field.copy(image.data, to, from, from + box.w * 4);
        }
        // Bounds run through the centres of the outer pixels, so the quad samples the
        // field exactly where it was computed.
        const image_bottom = side - (place.y + box.h);  // y upwards from the image's bottom
        glyphs[index].planeBounds = {
            left: round((box.left + 0.5) / GLYPH_SIZE),
            bottom: round((box.bottom + 0.5) / GLYPH_SIZE),
            right: round((box.left + box.w - 0.5) / GLYPH_SIZE),
            top: round((box.bottom + box.h - 0.5) / GLYPH_SIZE),
        };
        glyphs[index].atlasBounds = {
            left: place.x + 0.5,
            bottom: image_bottom + 0.5,
            right: place.x + box.w - 0.5,
            top: image_bottom + box.h - 0.5,
        };
    }

    const hhea = face.tables.hhea;
    const post = face.tables.post;
    const description = {
        atlas: { type: 'mtsdf', distanceRange: DISTANCE_RANGE, size: GLYPH_SIZE, width: side, height: side, yOrigin: 'bottom' },
        metrics: {
            emSize: 1,
            lineHeight: round((hhea.ascender - hhea.descender + hhea.lineGap) / upem),
            ascender: round(hhea.ascender / upem),
            descender: round(hhea.descender / upem),
            underlineY: round(post.underlinePosition / upem),
            underlineThickness: round(post.underlineThickness / upem),
        },
        glyphs,
        kerning: [],
    };

    const resource = path.join(repository, 'root', 'resource');
    fs.mkdirSync(path.join(resource, 'fonts'), { recursive: true });
    fs.mkdirSync(path.join(resource, 'textures', 'fonts'), { recursive: true });
    fs.copyFileSync(font.ttf, path.join(resource, 'fonts', `${font.name}.ttf`));
    fs.copyFileSync(font.licence, path.join(resource, 'fonts', `${font.name}.OFL.txt`));
    fs.writeFileSync(path.join(resource, 'fonts', `${font.name}.json`), JSON.stringify(description) + '\n');
    fs.writeFileSync(path.join(resource, 'textures', 'fonts', `${font.name}.png`), PNG.sync.write(image));
    console.log(`${font.name}: ${glyphs.length} glyphs, atlas ${side} x ${side}`);
}

for (const font of fonts) make_font(font);
