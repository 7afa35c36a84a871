/*
 * Tests three parts of the driver's console text path. The CP1252 macro and cp1252_field turn
 * UTF-8 source literals into single-byte Windows-1252 text, with cp1252_field padding the result
 * to a fixed width with zeros. The built-in message table is checked row by row against bytes
 * written out in the test. console_printf is checked to cut an oversized text into one console
 * text of bounded length.
 */
#include <cstring>
#include <map>
#include <string>

#include "driver_fixture.h"
#include "host/console.h"
#include "host/cp1252.h"
#include "host/message_table.h"

namespace {

// In the UTF-8 source "Tamaño" is 7 bytes because ñ takes two; converted, ñ becomes the single
// byte 0xF1, giving 6 bytes.
TEST(Cp1252, LiteralsBecomeSingleByteText) {
    EXPECT_EQ(std::string(CP1252("Tamaño")), "Tama\xF1o");
    EXPECT_EQ(std::strlen(CP1252("Tamaño")), 6u);
    // These are the 27 printable characters Windows-1252 places in 0x80–0x9F; the five positions
    // that code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) are skipped.
    EXPECT_EQ(std::string(CP1252("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ")),
              "\x80\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8E\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9E\x9F");
    // Both sides are built with an explicit length of 8, so the six trailing zero bytes after 'S'
    // and 0xED are compared as well.
    constexpr auto field = cp1252_field<8>("Sí");
    EXPECT_EQ(std::string(field.data(), 8), std::string("S\xED\0\0\0\0\0\0", 8));
}

// Every row the driver can print, as the bytes it prints: Windows-1252 letters, trailing
// blanks and all. Rows not listed are empty. The texts are written out here, not taken
// from the table under test, so a changed letter anywhere fails.
TEST(MessageTable, EveryRowIsPinnedByteForByte) {
    const std::map<int, std::string> rows = {
        {0, "Se intent\xF3 llamar un dibujo desde una aplicaci\xF3n que no es Auto CAD."},
        {1, "Versi\xF3n de Auto CAD no v\xE1lida. Use R14 o una posterior."},
        {2, "No se puede reservar el espacio de la memoria necesario para el trabajo."},
        {8, "Tipo de l\xEDnea No. 0 = l\xEDnea s\xF3lida"},
        {9, " = ................................"},
        {10, " = ----    ----    ----    ----    "},
        {11, " = -----   -----   -----   -----   "},
        {12, " = ------. ------. ------. ------. "},
        {13, " = ---- -  ---- -  ---- -  ---- -  "},
        {14, " = --- - - --- - - --- - - --- - - "},
        {15, " = ------ . . ------ . . ------ . ."},
        {25, "Trazador: "},
        {26, "Tama\xF1o de papel: "},
        {27, "N\xFAmero de copias: "},
        {28, "Puerto del trazador: "},
        {29, "Paralelo "},
        {33, "Seleccionar datos generados: QDPX+MMR "},
        {34, "Seleccionar datos generados: HP-RTL/GL2 "},
        {35, "Rellenar un pol\xEDgono. (Medio tono) "},
        {36, "Rellenar un pol\xEDgono. (S\xF3lido) "},
        {49, "Resoluci\xF3n de imagen: "},
        {50, "600dpi "},
        {51, "400dpi "},
        {52, "300dpi "},
        {53, "200dpi "},
        {55, "Programar: "},
        {56, "Margen: "},
        {57, "Bandeja de salida: "},
        {58, "Seleccionar el tipo de papel: "},
        {70, "Salida manual "},
        {71, "Sin salida manual "},
        {72, "Impresi\xF3n en rojo "},
        {73, "Sin impresi\xF3n en rojo "},
        {75, "No se pudo guardar la informaci\xF3n sobre la configuraci\xF3n. "},
        {76, "No se pudo obtener la informaci\xF3n sobre la configuraci\xF3n. "},
        {77, "Se present\xF3 un error durante la salida del trazador. "},
    };
    // Rows absent from the map are expected to be all zero bytes.
    for (int row = 0; row < MESSAGE_ROWS; ++row) {
        auto it = rows.find(row);
        std::string expected = it == rows.end() ? std::string() : it->second;
        // Each expected text must be shorter than the row, leaving at least one zero byte to end
        // it.
        ASSERT_LT(expected.size(), static_cast<size_t>(MESSAGE_WIDTH));
        expected.resize(MESSAGE_WIDTH, '\0');  // the rest of the 80-byte row stays zero
        // The whole fixed-width row is read, so stray bytes after the terminator also fail the
        // test.
        EXPECT_EQ(std::string(message_builtin(row), MESSAGE_WIDTH), expected) << "row " << row;
    }
}

// The 5002-byte result is cut to 1023 bytes, which keeps the leading newline and 1022 'x' and
// drops the rest, including the final newline. It still arrives as a single console text.
TEST_F(DriverTest, ConsoleCutsLongTextsSafely) {
    std::string long_text(5000, 'x');
    console_printf("\n%s\n", long_text.c_str());
    ASSERT_EQ(host->console_texts().size(), 1u);
    EXPECT_EQ(host->console_texts()[0].size(), 1023u);
    EXPECT_EQ(host->console_texts()[0], "\n" + std::string(1022, 'x'));
}

}  // namespace
