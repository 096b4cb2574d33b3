/*
 * Checks DropPolicy, the rules for dragging a copy of some kind from a source device onto a
 * target. recusa returns the refusal text, or an empty string when the drop is accepted. resultado
 * turns a kind and an outcome into the message shown, and selecionaDestino gives a yes or no per
 * kind. Every device comes from one helper that builds a record passing every rule, and each case
 * changes only the fields it needs, so a failing expectation points at one rule.
 */
#include "app/droppolicy.h"
#include "device/tthreaddata.h"
#include "kernel/errorcodes.h"
#include "kernel/tkernel.h"

#include <gtest/gtest.h>

using namespace q9::app;
using namespace q9::kernel;
using q9::operations::CopyOutcome;
using q9::operations::TipoCopia;
using q9::device::TThreadData;

namespace {

// Starts every record connected, active, of the given model and with 8 digits, so source and
// target differ only by code until a case changes them; a target with more digits still passes,
// while one with fewer is refused.
TThreadData clock(int code, int model = ModeloVornII)
{
    TThreadData d(code);
    d.connected = true;
    d.active = true;
    d.configuration.Modelo = model;
    d.configuration.NumDigitos = 8;
    return d;
}

} // namespace

// Each target breaks one rule and every rule after it, so the test also pins
// the order in which refusals are tested.
TEST(DropPolicy, RefusalsComeInTheirOrder)
{
    // Code 1 here against code 2 in each fresh target, so only the same-device case, which sets
    // the target's code to 1, matches codes.
    const TThreadData source = clock(1);
    struct Case
    {
        const char *why;
        TipoCopia kind;
        std::function<void(TThreadData &)> make;
        const char *expected; // empty: accepted
    } cases[] = {
        {"same device", TipoCopia::ListaAcesso, [](TThreadData &t) { t.code = 1; t.connected = false; },
         "Este equipamento é a fonte da configuração"},
        {"other model", TipoCopia::ListaAcesso,
         [](TThreadData &t) { t.configuration.Modelo = ModeloVornV; t.connected = false; },
         "Você pode arrastar somente para o mesmo modelo"},
        {"disconnected", TipoCopia::ListaAcesso,
         [](TThreadData &t) { t.connected = false; t.flags->collecting = true; },
         "O Equipamento de destino deve estar conectado"},
        {"collecting", TipoCopia::ListaAcesso,
         [](TThreadData &t) { t.flags->collecting = true; t.configuration.Catraca = true; },
         "O equipamento de destino está realizando coleta"},
        {"turnstile vs clock", TipoCopia::ListaAcesso,
         [](TThreadData &t) { t.configuration.Catraca = true; t.configuration.NumDigitos = 4; },
         "Não é possível enviar de catraca para relógio ou relógio para catraca"},
        {"specific functions", TipoCopia::Funcoes, [](TThreadData &t) { t.configuration.FuncsEspec = true; },
         "O equipamento destino não pode ter funções específicas"},
        {"fewer badge digits", TipoCopia::ListaAcesso, [](TThreadData &t) { t.configuration.NumDigitos = 6; },
         "O equipamento destino não suporta a quantidade de dígitos da lista de acesso"},
        {"more digits are fine", TipoCopia::ListaAcesso, [](TThreadData &t) { t.configuration.NumDigitos = 12; },
         ""},
        {"specific functions only matter for functions", TipoCopia::Acionamentos,
         [](TThreadData &t) { t.configuration.FuncsEspec = true; }, ""},
    };
    // Each target is rebuilt from clock(2), so no case sees another case's changes. For example,
    // the same-device case also disconnects its target, and it gets the same-device text only
    // because identity is tested before connection.
    for (const Case &c : cases) {
        TThreadData target = clock(2);
        c.make(target);
        EXPECT_EQ(DropPolicy::recusa(c.kind, source, &target), QString::fromUtf8(c.expected)) << c.why;
    }
    // With no target at all the refusal is the prompt to drop onto a device, whatever the kind.
    EXPECT_EQ(DropPolicy::recusa(TipoCopia::Configuracao, source, nullptr),
              QStringLiteral("Arraste e solte no equipamento de destino"));
}

TEST(DropPolicy, AccessDevicesOfBothModelsTakeEachOthersData)
{
    const TThreadData senvia = clock(1, ModeloSenvia);
    const TThreadData pravo = clock(2, ModeloPravo);
    const TThreadData concentrador = clock(3, ModeloConcentrador);
    // Senvia and Pravo differ in model yet accept each other's data in both directions; a
    // concentrator still gets the same-model refusal.
    EXPECT_TRUE(DropPolicy::recusa(TipoCopia::CodigosFacility, senvia, &pravo).isEmpty());
    EXPECT_TRUE(DropPolicy::recusa(TipoCopia::CodigosFacility, pravo, &senvia).isEmpty());
    EXPECT_EQ(DropPolicy::recusa(TipoCopia::ListaAcesso, senvia, &concentrador),
              QStringLiteral("Você pode arrastar somente para o mesmo modelo"));
}

TEST(DropPolicy, ResultTextsByKind)
{
    struct Case
    {
        TipoCopia kind;
        const char *ok;
        const char *failed;
    } cases[] = {
        {TipoCopia::Configuracao, "Configuração enviada com sucesso.", "Falha ao enviar configuração."},
        {TipoCopia::Formatacao, "Formatação enviada com sucesso.", "Falha ao enviar formatação."},
        {TipoCopia::MensagensPadrao, "Mensagens Padrão enviadas com sucesso.", "Falha ao enviar mensagens padrão."},
        {TipoCopia::Funcoes, "Funções enviadas com sucesso.", "Falha ao enviar funções."},
        {TipoCopia::Acionamentos, "Acionamentos enviados com sucesso.", "Falha ao enviar acionamentos."},
        {TipoCopia::CodigosFacility, "Facility codes enviados com sucesso.",
         "Falha ao enviar facility codes. Certifique-se de que a leitora de proximidade está funcionando "
         "corretamente."},
        {TipoCopia::ListaUsuarios, "Lista de usuários clonada.", "Falha ao clonar lista de usuários."},
    };
    for (const Case &c : cases) {
        // Outcomes are braced as a success flag, an error code and an empty last member; for these
        // kinds the failure text is fixed and does not depend on the code.
        EXPECT_EQ(DropPolicy::resultado(c.kind, {true, 0, {}}), QString::fromUtf8(c.ok));
        EXPECT_EQ(DropPolicy::resultado(c.kind, {false, ErroTempoEsgotado, {}}), QString::fromUtf8(c.failed));
    }
    // The access list names the target's reason.
    EXPECT_EQ(DropPolicy::resultado(TipoCopia::ListaAcesso, {true, 0, {}}),
              QStringLiteral("Lista de Acesso enviada com sucesso."));
    // Only the access list appends the kernel's description of the error code after a colon.
    EXPECT_EQ(DropPolicy::resultado(TipoCopia::ListaAcesso, {false, ErroTempoEsgotado, {}}),
              QStringLiteral("Falha ao enviar lista de acesso: ") + TKernel::DescricaoErro(ErroTempoEsgotado));
    // Without this, the previous check could pass with the bare prefix if the description were
    // empty.
    EXPECT_FALSE(TKernel::DescricaoErro(ErroTempoEsgotado).isEmpty());

    // Pins selecionaDestino for two kinds: true for formatting, false for the access list.
    EXPECT_TRUE(DropPolicy::selecionaDestino(TipoCopia::Formatacao));
    EXPECT_FALSE(DropPolicy::selecionaDestino(TipoCopia::ListaAcesso));
}
