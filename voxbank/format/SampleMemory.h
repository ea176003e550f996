// The instrument's sample memory: how many bytes a build's sound bank takes,
// and how many the flash that a configure section describes has for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sample_memory {

// The flash as a configure section describes it: "SizeKB" of [Flash] and
// "Base" of [Bank], the word address of the bank's first byte.
struct Flash {
    uint64_t sizeBytes = 0;
    uint64_t bankBase = 0;

    // Bytes from the bank base to the end of the flash (its words are 16
    // bits); 0 when the base lies past the end.
    uint64_t BankRoom() const;
};

// What a configure section's text says of the flash; nullopt when it gives
// no size that can be read. A section without a base gets the base every
// build addresses its bank from.
std::optional<Flash> FlashOf(std::string_view configureText);

// One slot of a voice: a mono sample file with its frame count.
struct Sample {
    std::string path;   // samples are stored once per path, without regard to case
    uint16_t bits = 16; // 8 or 16
    uint64_t frames = 0;
};
using Voice = std::vector<Sample>; // its slots in order, one or two

// Bytes of the sound bank a build makes of these voices: the mapping table,
// one split record and parameter block per slot, and the pool with one word
// per frame (an 8-bit sample may share the words of an earlier one).
uint64_t SoundBankBytes(const std::vector<Voice>& voices);

// "it needs N bytes, the flash has M bytes above the bank base": the words
// every report of a bank that does not fit uses.
std::string ShortfallText(uint64_t bankBytes, const Flash& flash);
// "N bytes", with the MiB beside it from one MiB on.
std::string BytesText(uint64_t bytes);

} // namespace sample_memory
