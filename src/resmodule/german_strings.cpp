// libzevresde.so carries one table of German message and label strings, stored in code page
// 850, and nothing else: no function of ours, no export, no constructor. The library's entry
// is the runtime's default one. A program reads the table with WinLoadString on the
// library's handle, like any other module's.
#include "platform/string_note.h"

namespace {

using zev::platform::StringTableEntry;

constexpr StringTableEntry kGermanStrings[] = {
    {400, u8"Ungültige Paßwortprüfung. Bitte geben Sie Ihr Paßwort erneut ein und lassen Sie es "
          u8"nochmal prüfen."},
    {401,
     u8"Internes Paßwort konnte nicht geprüft werden. Bitte geben Sie Ihr Paßwort erneut ein."},
    {402, u8"Falsches Paßwort (achten Sie bei der Eingabe des Paßworts auch auf die Klein- und "
          u8"Großschreibung)."},
    {403, u8""},
    {404, u8""},
    {405, u8"Feld1"},
    {406, u8"Feld2"},
    {407, u8"Feld3"},
    {408, u8"Feld4"},
    {409, u8"Feld5"},
    {410, u8"Feld6"},
    {411, u8"Feld7"},
    {412, u8"Feld8"},
    {413, u8"Text"},
    {414, u8"Tabellen Text"},
    {415, u8"Erste Seite"},
    {416, u8"Der ausgewählte Filter ist nicht installiert. Fügen Sie den Filter mit der "
          u8"benutzerdefinierten Installation hinzu, oder lesen Sie in der Datei \"Liesmich\" "
          u8"nach, wie Sie zusätzliche Filter bestellen können."},
    {417, u8"Fehler bei der Konvertierung. Überprüfen Sie den temporär verfügbaren Speicherplatz."},
    {418, u8"Seq Level"},
};

[[gnu::section(".note.zev.strings"), gnu::used, gnu::aligned(4)]]
#if defined(__clang__)
[[clang::no_sanitize("address")]]
#endif
const auto germanStringNote =
    zev::platform::makeStringNote<kGermanStrings, zev::platform::kCodePage850>();

} // namespace
