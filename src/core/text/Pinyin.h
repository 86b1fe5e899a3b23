#pragma once

#include <QString>

#include <cstdint>

namespace shouju {

// The pinyin syllable of a character given by its signed code page 936 code:
// ASCII (1..159) passes through as itself, a level-1 hanzi gives its syllable,
// anything else gives empty text.
QString PinyinSyllable(std::int16_t code);

// The syllables of every character of a text, joined.
QString PinyinOfText(const QString& text);

// The initials of a name: the first letter of each character's syllable, ASCII
// as it is, blanks around the name dropped. "张三" gives "zs".
QString PinyinInitials(const QString& name);

// The initials as the register keeps them beside a name: at most 50 characters.
inline constexpr int kStoredInitialsWidth = 50;
inline QString storedInitials(const QString& name)
{
    return PinyinInitials(name).left(kStoredInitialsWidth);
}

} // namespace shouju
