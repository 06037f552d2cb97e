#pragma once
// File names made from what a site sends: ASCII letters, digits, '_', '-' and '.' are kept, any
// other character becomes '_', leading dots are dropped and the name is at most 100 characters;
// an empty result gives `fallback`.
#include <QString>

QString SafeFileName(const QString& name, const QString& fallback);
