// What a screenshot of the game shows, measured: where the portrait picture sits in the window, how
// many colours it has, a coarse view of it to hold against the native game's, and where the board's
// frame lines run. Places are in the game's own pixels (720x1280), whatever the window's size.
'use strict';

const GAME_W = 720, GAME_H = 1280;

function pixel(img, x, y) {
  const i = (y * img.width + x) * 4;
  return [img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]];
}

// Where the game letterboxes its picture in a window of this size: centred, as large as fits.
function pictureRect(width, height) {
  const scale = Math.min(width / GAME_W, height / GAME_H);
  const w = GAME_W * scale, h = GAME_H * scale;
  return {x: (width - w) / 2, y: (height - h) / 2, w, h, scale};
}

// The smallest box holding every pixel that is not black: the picture, without its bars.
function litBounds(img, threshold = 3) {
  let x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
  for (let y = 0; y < img.height; ++y) {
    for (let x = 0; x < img.width; ++x) {
      const [r, g, b] = pixel(img, x, y);
      if (Math.max(r, g, b) > threshold) {
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
    }
  }
  return x1 < 0 ? null : {x: x0, y: y0, w: x1 - x0 + 1, h: y1 - y0 + 1};
}

function distinctColours(img) {
  const seen = new Set();
  for (let i = 0; i < img.rgba.length; i += 4) {
    seen.add((img.rgba[i] << 16) | (img.rgba[i + 1] << 8) | img.rgba[i + 2]);
  }
  return seen.size;
}

// The picture as cols x rows cells, each its mean colour.
function coarse(img, rect, cols = 18, rows = 32) {
  const cells = [];
  for (let cy = 0; cy < rows; ++cy) {
    for (let cx = 0; cx < cols; ++cx) {
      const xa = Math.round(rect.x + rect.w * cx / cols), xb = Math.round(rect.x + rect.w * (cx + 1) / cols);
      const ya = Math.round(rect.y + rect.h * cy / rows), yb = Math.round(rect.y + rect.h * (cy + 1) / rows);
      const sum = [0, 0, 0];
      let n = 0;
      for (let y = ya; y < yb; ++y) {
        for (let x = xa; x < xb; ++x) {
          const p = pixel(img, x, y);
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
          ++n;
        }
      }
      cells.push(sum.map((s) => s / Math.max(n, 1)));
    }
  }
  return cells;
}

// The share of cells whose colours differ by no more than tolerance in any channel.
function coarseAgreement(a, b, tolerance = 24) {
  let same = 0;
  for (let i = 0; i < a.length; ++i) {
    if (a[i].every((v, k) => Math.abs(v - b[i][k]) <= tolerance)) ++same;
  }
  return same / a.length;
}

// The board's frame: lines across nearly the whole picture, clearly brighter than the ground a few
// pixels to either side (its colour changes with the game, its brightness with the scale). Returns
// the centres of the horizontal lines (game y) and of the vertical lines (game x) between the first
// two.
function frameLines(img, rect) {
  const value = (x, y) => Math.max(...pixel(img, x, y));
  const stands = (v, ...around) => around.every((u) => v - u >= 30);
  const away = Math.max(2, Math.round(10 * rect.scale));  // 10 game pixels
  const x0 = Math.ceil(rect.x), x1 = Math.floor(rect.x + rect.w) - 1;
  const y0 = Math.ceil(rect.y), y1 = Math.floor(rect.y + rect.h) - 1;
  // The centre of each run of neighbouring lines, in the game's pixels.
  const centres = (hits, origin) => {
    const runs = [];
    for (const v of hits) {
      const last = runs[runs.length - 1];
      if (last && v - last.end <= 1) last.end = v;
      else runs.push({start: v, end: v});
    }
    return runs.map((r) => ((r.start + r.end) / 2 + 0.5 - origin) / rect.scale);
  };
  const rowHits = [];
  for (let y = y0 + away; y <= y1 - away; ++y) {
    let lit = 0, n = 0;
    for (let x = x0 + away; x <= x1 - away; x += 2, ++n) lit += stands(value(x, y), value(x, y - away), value(x, y + away));
    if (lit >= 0.9 * n) rowHits.push(y);
  }
  const rows = centres(rowHits, rect.y);
  const cols = [];
  if (rows.length >= 2) {
    const ya = Math.round(rect.y + rows[0] * rect.scale) + away;
    const yb = Math.round(rect.y + rows[1] * rect.scale) - away;
    const colHits = [];
    for (let x = x0; x <= x1; ++x) {
      const inward = x < (x0 + x1) / 2 ? x + away : x - away;
      let lit = 0, n = 0;
      for (let y = ya; y <= yb; y += 2, ++n) lit += stands(value(x, y), value(inward, y));
      if (n && lit >= 0.9 * n) colHits.push(x);
    }
    cols.push(...centres(colHits, rect.x));
  }
  return {rows, cols};
}

module.exports = {GAME_W, GAME_H, pictureRect, litBounds, distinctColours, coarse, coarseAgreement, frameLines};
