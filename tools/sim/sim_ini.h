#pragma once
// Points a program's settings file at the simulator: every host setting (monitor site, warning
// document, long-period site, NTP server, history pages, other pages) is replaced by an address
// on loopback; every other line of the file stays as it was.

#include <QString>
#include <cstdint>
#include <vector>

struct TIniSetting {
  QString Section;
  QString Key;
  QString Value;
};

// The settings that send every outside request of the program to the simulator.
std::vector<TIniSetting> SimHostSettings(uint16_t httpPort, uint16_t ntpPort);

// The text with each setting written: an existing key (section and key matched ignoring case)
// gets the new value in place; a missing key goes to the end of its section, a missing section to
// the end of the text.
QString UpdateIniText(const QString& text, const std::vector<TIniSetting>& settings);

// Reads the file (missing = empty), updates it and writes it back (UTF-8, CR LF). False with the
// reason when it cannot be written.
bool UpdateIniFile(const QString& path, const std::vector<TIniSetting>& settings, QString* error = nullptr);
