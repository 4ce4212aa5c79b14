#include "core/text/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velk::core {

namespace {

constexpr std::string_view k_replacement_character = "\xEF\xBF\xBD";

// One sequence checked at an offset: whole and well-formed (with its length), ill-formed, or
// well-formed so far but cut off by the end of the text.
struct Sequence {
    enum State { Whole, Invalid, Cut };
    State state;
    std::size_t length;
};

// The range of the second byte after each lead byte, from which overlong forms, surrogates
// and values past U+10FFFF are refused; every later byte is 0x80 to 0xBF.
Sequence check_sequence(std::string_view text, std::size_t offset) {
    const auto lead = static_cast<unsigned char>(text[offset]);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return {Sequence::Whole, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {Sequence::Invalid, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (offset + i >= text.size()) {
            return {Sequence::Cut, i};
        }
        const auto byte = static_cast<unsigned char>(text[offset + i]);
        if (byte < low || byte > high) {
            return {Sequence::Invalid, i};
        }
        low = 0x80;
        high = 0xBF;
    }
    return {Sequence::Whole, length};
}

// Checks from `offset` on and returns the size of the text, or the offset of a sequence that
// is ill-formed or cut off at the end. ASCII is tested a word at a time.
std::size_t check_run(std::string_view text, std::size_t offset) {
    constexpr std::uint64_t k_high_bits = 0x8080808080808080ULL;
    const char* data = text.data();
    const std::size_t size = text.size();
    while (offset < size) {
        while (offset + 16 <= size) {
            std::uint64_t a = 0;
            std::uint64_t b = 0;
            std::memcpy(&a, data + offset, 8);
            std::memcpy(&b, data + offset + 8, 8);
            if (((a | b) & k_high_bits) != 0) {
                break;
            }
            offset += 16;
        }
        if (offset >= size) {
            break;
        }
        if (static_cast<unsigned char>(data[offset]) < 0x80) {
            ++offset;
            continue;
        }
        const Sequence sequence = check_sequence(text, offset);
        if (sequence.state != Sequence::Whole) {
            return offset;
        }
        offset += sequence.length;
    }
    return size;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    Utf8Validator validator;
    return validator.feed(text) && validator.finish();
}

bool Utf8Validator::feed(std::string_view piece) {
    if (!m_valid) {
        return false;
    }
    std::size_t offset = 0;
    if (m_pending_size > 0) {
        // Completes the cut sequence with at most three bytes of this piece.
        char joined[4];
        std::memcpy(joined, m_pending, m_pending_size);
        const std::size_t borrowed = std::min(piece.size(), 4 - m_pending_size);
        std::memcpy(joined + m_pending_size, piece.data(), borrowed);
        const std::string_view both(joined, m_pending_size + borrowed);
        const Sequence sequence = check_sequence(both, 0);
        if (sequence.state == Sequence::Invalid) {
            m_valid = false;
            return false;
        }
        if (sequence.state == Sequence::Cut) {
            std::memcpy(m_pending, joined, both.size());
            m_pending_size = both.size();
            return true;
        }
        offset = sequence.length - m_pending_size;
        m_pending_size = 0;
    }
    const std::size_t stop = check_run(piece, offset);
    if (stop == piece.size()) {
        return true;
    }
    if (check_sequence(piece, stop).state == Sequence::Invalid) {
        m_valid = false;
        return false;
    }
    m_pending_size = piece.size() - stop;
    std::memcpy(m_pending, piece.data() + stop, m_pending_size);
    return true;
}

std::string to_valid_utf8(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        const Utf8Step step = decode_utf8(text, offset);
        if (step.valid) {
            result.append(text.substr(offset, step.length));
        } else {
            result.append(k_replacement_character);
        }
        offset += step.length;
    }
    return result;
}

std::string path_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return to_valid_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace velk::core
