#include "cli/voxbank/KitPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace kit_picture {
namespace {

using platform::kGlyphHeight;
using platform::kGlyphWidth;
using platform::Raster;

constexpr uint32_t kBackground = 0xFFFFFF;
constexpr uint32_t kStripe = 0xF0F2F5; // every second row
constexpr uint32_t kText = 0x202020;
constexpr uint32_t kFaint = 0x707070;
constexpr uint32_t kWellColour = 0xDCE0E6; // empty part of a bar, behind a thumbnail
constexpr uint32_t kWave = 0x1F4E9A;
constexpr uint32_t kZeroLine = 0xA8B0BE;
constexpr uint32_t kVelocity = 0xD9822B;
constexpr uint32_t kMemoryUsed = 0x2F7FC0;
constexpr uint32_t kMemoryOver = 0xC0392B;

constexpr int kMargin = 8;
constexpr int kNoteChars = 4;
constexpr int kNameChars = 24;
constexpr int kVelocityBar = 32;  // 4 velocities a pixel
constexpr int kVelocityChars = 6; // "64-127"
constexpr int kThumbnailHeight = kRowHeight - 4;
constexpr int kGap = 8;
constexpr int kPeakChars = 5; // "-48dB"
constexpr int kSlotWidth = kVelocityBar + 6 + kVelocityChars * kGlyphWidth + 8 + kPeakChars * kGlyphWidth + 4 +
                           kThumbnailWidth + kGap;
constexpr int kNameX = kMargin + kNoteChars * kGlyphWidth + kGap;
constexpr int kFirstSlotX = kNameX + kNameChars * kGlyphWidth + kGap;
constexpr int kColumnWidth = kFirstSlotX + 2 * kSlotWidth + kGap;
constexpr int kMemoryBarHeight = 12;
constexpr int kMemoryBarTop = kMargin + 2 * kGlyphHeight + 4;
constexpr int kHeaderHeight = kMemoryBarTop + kMemoryBarHeight + 10;

platform::Colour ColourOf(uint32_t rgb) { return ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu); }

void Fill(Raster& raster, int left, int top, int right, int bottom, uint32_t rgb)
{
    for (int y = std::max(top, 0); y < std::min(bottom, raster.height()); ++y)
        for (int x = std::max(left, 0); x < std::min(right, raster.width()); ++x)
            raster.setPixel(x, y, rgb);
}

void Text(Raster& raster, int x, int y, const std::string& text, uint32_t colour, uint32_t background)
{
    platform::DrawContext dc(raster);
    dc.setBkColor(ColourOf(background));
    dc.setTextColor(ColourOf(colour));
    dc.textOut(x, y, text);
}

// At most chars characters; a longer text ends in '~'.
std::string Cut(const std::string& text, size_t chars)
{
    return text.size() <= chars ? text : text.substr(0, chars - 1) + "~";
}

// The row of a 16-bit value: 32767 on the top row, -32768 on the bottom one.
int RowOf(int value, int top, int height)
{
    return top + static_cast<int>(((32767 - int64_t{value}) * (height - 1) + 32767) / 65535);
}

// The sample's peak level: "-6dB", "0dB", "-inf" for silence.
std::string PeakText(int peak)
{
    if (peak <= 0)
        return "-inf";
    const long level = std::lround(20 * std::log10(peak / 32767.0));
    return std::to_string(std::min(level, 0L)) + "dB";
}

int PeakOf(const VoxbankKitSlot& slot, int columns)
{
    int peak = 0;
    for (int x = 0; x < columns && slot.frames > 0; ++x)
        peak = std::max({peak, std::abs(int{slot.low[x]}), std::abs(int{slot.high[x]})});
    return std::min(peak, 32767);
}

// Scaled to the sample's own peak: a soft layer at 16 pixels would be a
// flat line otherwise. The peak level beside it says how loud it is.
void DrawThumbnail(Raster& raster, const VoxbankKitSlot& slot, int columns, int peak, int left, int top)
{
    Fill(raster, left, top, left + kThumbnailWidth, top + kThumbnailHeight, kWellColour);
    const int zero = RowOf(0, top, kThumbnailHeight);
    Fill(raster, left, zero, left + kThumbnailWidth, zero + 1, kZeroLine);
    auto scaled = [peak](int value) {
        return static_cast<int>(std::clamp(int64_t{value} * 32767 / peak, -32768L, 32767L));
    };
    for (int x = 0; x < std::min(columns, kThumbnailWidth) && peak > 0; ++x) {
        const int upper = RowOf(scaled(slot.high[x]), top, kThumbnailHeight);
        const int lower = RowOf(scaled(slot.low[x]), top, kThumbnailHeight);
        Fill(raster, left + x, upper, left + x + 1, lower + 1, kWave);
    }
}

void DrawSlot(Raster& raster, const VoxbankKitSlot& slot, int columns, int left, int top, uint32_t background)
{
    const int barTop = top + kRowHeight / 2 - 3;
    Fill(raster, left, barTop, left + kVelocityBar, barTop + 6, kWellColour);
    Fill(raster, left + slot.velLow / 4, barTop, left + slot.velHigh / 4 + 1, barTop + 6, kVelocity);
    const std::string range = std::to_string(slot.velLow) + "-" + std::to_string(slot.velHigh);
    int x = left + kVelocityBar + 6;
    Text(raster, x, top + 2, range, kFaint, background);
    x += kVelocityChars * kGlyphWidth + 8;
    const int peak = PeakOf(slot, columns);
    const std::string level = PeakText(peak);
    Text(raster, x + (kPeakChars - static_cast<int>(level.size())) * kGlyphWidth, top + 2, level, kFaint, background);
    x += kPeakChars * kGlyphWidth + 4;
    DrawThumbnail(raster, slot, columns, peak, x, top + 2);
}

void DrawVoice(Raster& raster, const VoxbankKit& kit, int index, int left, int top)
{
    const VoxbankKitVoice& voice = kit.voices[index];
    const uint32_t background = index % 2 ? kStripe : kBackground;
    Fill(raster, left, top, left + kColumnWidth, top + kRowHeight, background);
    char note[8];
    std::snprintf(note, sizeof note, "%4d", voice.note);
    Text(raster, left + kMargin, top + 2, note, kFaint, background);
    Text(raster, left + kNameX, top + 2, Cut(voice.name ? voice.name : "", kNameChars), kText, background);
    for (int s = 0; s < std::min(voice.slotCount, 2); ++s)
        DrawSlot(raster, voice.slots[s], kit.columns, left + kFirstSlotX + s * kSlotWidth, top, background);
}

// "812 bytes", "121.4 KiB", "15.9 MiB".
std::string Size(uint64_t bytes)
{
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", static_cast<double>(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024 * 1024));
    return text;
}

// The title line, the memory line and under them a bar over the whole
// width, filled as far as the sound bank fills the flash above its base.
void DrawHeader(Raster& raster, const VoxbankKit& kit, const std::string& title)
{
    int samples = 0;
    for (int v = 0; v < kit.voiceCount; ++v)
        samples += kit.voices[v].slotCount;
    Text(raster, kMargin, kMargin,
         title + ": " + std::to_string(kit.voiceCount) + " voices, " + std::to_string(samples) + " samples", kText,
         kBackground);
    const int right = raster.width() - kMargin;
    Fill(raster, kMargin, kMemoryBarTop, right, kMemoryBarTop + kMemoryBarHeight, kWellColour);
    std::string label = "sample memory: " + Size(kit.bankBytes);
    if (kit.bankRoom > 0) {
        const double fraction = static_cast<double>(kit.bankBytes) / static_cast<double>(kit.bankRoom);
        const int filled = static_cast<int>(std::lround(std::min(1.0, fraction) * (right - kMargin)));
        Fill(raster, kMargin, kMemoryBarTop, kMargin + std::max(filled, kit.bankBytes > 0 ? 1 : 0),
             kMemoryBarTop + kMemoryBarHeight, fraction > 1 ? kMemoryOver : kMemoryUsed);
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.1f%%", 100 * fraction);
        label += " of " + Size(kit.bankRoom) + " (" + percent + ")" + (fraction > 1 ? ": it does not fit" : "");
    } else {
        label += "; the configure section gives no flash size to compare with";
    }
    Text(raster, kMargin, kMargin + kGlyphHeight + 2, label, kText, kBackground);
}

} // namespace

Raster Draw(const VoxbankKit& kit, const std::string& title)
{
    const int columns = std::max(1, (kit.voiceCount + kVoicesPerColumn - 1) / kVoicesPerColumn);
    const int rows = std::min(kit.voiceCount, kVoicesPerColumn);
    const int headingTop = kHeaderHeight;
    const int firstRowTop = headingTop + kRowHeight;
    Raster raster(std::max(columns * kColumnWidth, kColumnWidth), firstRowTop + rows * kRowHeight + kMargin,
                  kBackground);
    DrawHeader(raster, kit, title);
    for (int c = 0; c < columns; ++c) {
        const int left = c * kColumnWidth;
        if (c > 0) // a line between drum sets, so that a row reads across one only
            Fill(raster, left, headingTop, left + 1, raster.height() - kMargin, kZeroLine);
        const int last = std::min(kit.voiceCount, (c + 1) * kVoicesPerColumn);
        Text(raster, left + kMargin, headingTop, "note", kFaint, kBackground);
        Text(raster, left + kNameX, headingTop,
             "voices " + std::to_string(c * kVoicesPerColumn + 1) + "-" + std::to_string(last), kFaint, kBackground);
        for (int s = 0; s < 2; ++s)
            Text(raster, left + kFirstSlotX + s * kSlotWidth, headingTop,
                 "slot " + std::to_string(s + 1) + ": velocity, peak, sample", kFaint, kBackground);
        for (int v = c * kVoicesPerColumn; v < last; ++v)
            DrawVoice(raster, kit, v, left, firstRowTop + (v % kVoicesPerColumn) * kRowHeight);
    }
    return raster;
}

namespace {

struct Drawn {
    std::string title;
    Raster raster;
    bool read = false;
};

void Keep(void* user, const VoxbankKit* kit)
{
    Drawn& drawn = *static_cast<Drawn*>(user);
    drawn.raster = Draw(*kit, drawn.title);
    drawn.read = true;
}

} // namespace

bool Render(const std::string& datFile, const std::string& pngPath, std::string& error)
{
    Drawn drawn;
    drawn.title = datFile.substr(datFile.find_last_of('/') + 1);
    if (!voxbankReadKit(datFile.c_str(), kThumbnailWidth, Keep, &drawn) || !drawn.read) {
        error = "cannot draw the kit of " + datFile;
        return false;
    }
    return platform::savePng(drawn.raster, pngPath, error);
}

} // namespace kit_picture
