/*
 * Checks ModelTable, a static calculator of device memory. It covers fixed limits, packet sizes
 * per model, and sector capacities derived from the addresses in an SFormato. It also covers
 * sector sizes grown from item counts in an SConfiguracao, badge digit counts, biometric presets
 * and minimum firmware. A data sector's capacity is the distance to the next used sector address.
 * The records sector gets whatever the data sectors leave of the total memory.
 */
#include "kernel/modeltable.h"

#include <gtest/gtest.h>

using namespace q9::kernel;

// Literal values from the device-memory rules: data sectors from 512, at most
// 65023 bytes of them, records in the rest of 130558 (523768 with expansion).
TEST(ModelTable, MemoryLimitsAreTheDocumentedOnes)
{
    EXPECT_EQ(ModelTable::kDataStart, 512);
    EXPECT_EQ(ModelTable::kDataMax, 65023);
    EXPECT_EQ(ModelTable::memoria(false), 130558);
    EXPECT_EQ(ModelTable::memoria(true), 523768);
    // Only ModeloSenvia and ModeloPravo use 20-record packets; the other models listed use 100.
    EXPECT_EQ(ModelTable::registrosPorPacote(ModeloSenvia), 20);
    EXPECT_EQ(ModelTable::registrosPorPacote(ModeloPravo), 20);
    for (int m : {0, 1, 2, 3, 4, 5, 7})
        EXPECT_EQ(ModelTable::registrosPorPacote(m), 100) << m;
}

TEST(ModelTable, AccessListOnlyFormat)
{
    // An access list of 10000 bytes: list at 512, records at 10512.
    SFormato f;
    f.Enderecos[SetorListaAcesso] = 512;
    f.Enderecos[SetorRegistros] = 10512;
    // The list runs from 512 up to the next used address, 10512, giving 10000 bytes.
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorListaAcesso), 10000);
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorFuncoes), 0);
    EXPECT_EQ(ModelTable::totalDados(f), 10000);
    // The records sector gets the total memory less the data sectors: 130558 - 10000 = 120558.
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorRegistros, false), 130558 - 10000);
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorRegistros, true), 523768 - 10000);
    // The expansion leaves 393210 more bytes for records.
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorRegistros, true)
                  - ModelTable::CapacidadeSetor(f, SetorRegistros, false),
              393210);
    // The capacity is expressed as a percentage of the memory without expansion, about 7.66.
    EXPECT_NEAR(ModelTable::CapacidadeFormato(f, SetorListaAcesso, false), 100.0 * 10000 / 130558, 1e-9);

    SConfiguracao cfg;
    const int perRecord = ModelTable::TamanhoRegistroPonto(cfg);
    // With a default configuration, the record count is the records capacity divided by the size
    // of one record, rounded down.
    EXPECT_EQ(ModelTable::capacidadeRegistros(f, cfg), (130558 - 10000) / perRecord);
}

TEST(ModelTable, DataSectorEndsAtTheNextSector)
{
    SFormato f;
    // Index 7 is the records sector, and zeros are unused sectors that are skipped when finding
    // where a sector ends.
    f.Enderecos = {512, 0, 612, 700, 0, 0, 0, 900};
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorFuncoes), 100);
    // Starts at 612 and ends at 700, the next used address.
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorAcionamentos), 88);
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorListaAcesso), 200);
    // Indexes outside 0 to 7 give zero instead of failing.
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, 8), 0);
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, -1), 0);
    // No records sector: the last data sector runs to the end of the data space.
    f.Enderecos[SetorRegistros] = 0;
    // 512 + 65023 - 700 = 64835.
    EXPECT_EQ(ModelTable::CapacidadeSetor(f, SetorListaAcesso), 512 + 65023 - 700);
}

TEST(ModelTable, SectorSizesGrowWithCountsAndNeverGoNegative)
{
    SConfiguracao cfg;
    EXPECT_EQ(ModelTable::SetoresListaAcesso(cfg, 10), 10 * ModelTable::TamanhoItemLista(cfg));
    // A negative count is clamped to a size of zero.
    EXPECT_EQ(ModelTable::SetoresFeriados(cfg, -5), 0);
    // Adding one scale makes the schedule sectors larger.
    EXPECT_GT(ModelTable::SetoresHorarios(cfg, 1, 1, 1, 10), ModelTable::SetoresHorarios(cfg, 1, 1, 0, 10));
    // Concentrators keep no scales.
    SConfiguracao conc;
    conc.Modelo = ModeloConcentrador;
    EXPECT_EQ(ModelTable::SetoresHorarios(conc, 2, 3, 50, 30), ModelTable::SetoresHorarios(conc, 2, 3, 0, 0));
    // Blocking periods and letters make list items larger.
    SConfiguracao big = cfg;
    big.TrataBloqueio = true;
    big.BarCode.Letras = true;
    EXPECT_GT(ModelTable::TamanhoItemLista(big), ModelTable::TamanhoItemLista(cfg));
}

TEST(ModelTable, BadgeDigits)
{
    struct Case {
        int modelo;
        int numDigitos;
        const char *digitos;
        int expected;
    } cases[] = {
        {0, 5, "", 5},
        {0, 5, "000002999", 3},   // first and third ignored, 999 beyond the count
        {0, 5, "00000", 4},       // short tail ignored
        {0, 5, "000000", 4},      // the same position twice counts once
        {4, 0, "", ModelTable::LimiteDigitos(4, false)}, // automatic
    };
    for (const Case &c : cases) {
        SConfiguracao cfg;
        cfg.Modelo = c.modelo;
        cfg.NumDigitos = c.numDigitos;
        cfg.Digitos = c.digitos;
        // QuantidadeDigitos combines NumDigitos with the Digitos string, and a NumDigitos of 0
        // falls back to the model's limit without expansion.
        EXPECT_EQ(ModelTable::QuantidadeDigitos(cfg), c.expected) << c.digitos;
    }
    for (int m = 0; m <= 8; ++m)
        EXPECT_LE(ModelTable::LimiteDigitos(m, true), ModelTable::LimiteDigitos(m, false)) << m;
}

TEST(ModelTable, BioPresetsStayInTheirRanges)
{
    for (int p = 0; p < 5; ++p) {
        SConfigBio b;
        // Presets 0 to 4 exist and each stays inside the ranges checked below; 5 is refused.
        ASSERT_TRUE(ModelTable::ValoresConfigBio(p, b));
        EXPECT_TRUE(b.NivelVerif >= 0 && b.NivelVerif <= 9);
        EXPECT_TRUE(b.NivelIdent >= 0 && b.NivelIdent <= 9);
        EXPECT_TRUE(b.QualCad >= 30 && b.QualCad <= 100);
        EXPECT_TRUE(b.QualVerif >= 10 && b.QualVerif <= 100);
        EXPECT_TRUE(b.Brightness >= 16 && b.Brightness <= 1000);
        EXPECT_TRUE(b.Gain >= 0 && b.Gain <= 63);
    }
    SConfigBio b;
    EXPECT_FALSE(ModelTable::ValoresConfigBio(5, b));
}

TEST(ModelTable, MinimumFirmwareIsANumberPerModel)
{
    for (int m = 0; m <= 8; ++m) {
        SConfiguracao cfg;
        cfg.Modelo = m;
        bool ok = false;
        // The version is a string that must parse as a positive integer.
        EXPECT_GT(ModelTable::VersaoMinimaFirmware(cfg).toInt(&ok), 0);
        EXPECT_TRUE(ok);
    }
}
