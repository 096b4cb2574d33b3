/*
 * Holds the language-file keys of the fingerprint windows, transfers and matching store as QString
 * constants. They are passed untranslated to core::Translate or core::TranslateFill, where the
 * printf-style %d and %s markers are filled in order. Two helpers in the matching source compose
 * the corrupt-template notice and the finger letter.
 */
#pragma once

#include <QString>

// Texts of the fingerprint windows and transfers, as the program shows them
// (keys of the language files).
namespace q9::biometrics::texts {

// This key and the next differ only in the capital letter. Each is its own entry in the language
// files, so the two must not be merged.
inline const QString kFalhaOperacao = QStringLiteral("Falha na operação");
inline const QString kFalhaOperacaoLista = QStringLiteral("Falha na Operação");
// Like the pair above, the exclamation mark makes this a separate key from kConcluido.
inline const QString kConcluido = QStringLiteral("Concluído com sucesso");
inline const QString kConcluidoExcl = QStringLiteral("Concluído com sucesso!");
inline const QString kAbortado = QStringLiteral("Abortado pelo usuário");
inline const QString kNenhumUsuario = QStringLiteral("Nenhum usuário encontrado");
// One %d, the number of templates loaded for the selected group.
inline const QString kCarregadas = QStringLiteral("Carregadas %d digitais");
inline const QString kCarregandoLista = QStringLiteral("Carregando lista de biometrias");
inline const QString kRecebendoLista = QStringLiteral("Recebendo lista de usuarios");
inline const QString kCarregandoListaCurta = QStringLiteral("Carregando lista");
inline const QString kListaCarregada = QStringLiteral("Lista Carregada");
inline const QString kFalhaCarregarLista = QStringLiteral("Falha ao carregar lista");
inline const QString kExcluindoMaster = QStringLiteral("Excluindo master %s...");
inline const QString kExcluindoUsuario = QStringLiteral("Excluindo usuário %s...");
inline const QString kEnviandoUsuario = QStringLiteral("Enviando usuário %s...");
// Two %d markers in order: how many have been sent, then how many were selected.
inline const QString kEnviando = QStringLiteral("Enviando %d de %d digitais selecionados.");
// Entry i is the text for attempt i + 2. The first attempt uses kEnviando, so there are three
// texts for the second to fourth attempts.
inline const QString kEnviandoTentativa[3] = {
    QStringLiteral("Enviando %d de %d digitais selecionados. Segunda tentativa."),
    QStringLiteral("Enviando %d de %d digitais selecionados. Terceira tentativa."),
    QStringLiteral("Enviando %d de %d digitais selecionados. Quarta tentativa."),
};
inline const QString kRecebendo = QStringLiteral("Recebendo %d de %d digitais selecionados.");
// Same layout as kEnviandoTentativa: entry i is for attempt i + 2, and the first attempt uses
// kRecebendo.
inline const QString kRecebendoTentativa[3] = {
    QStringLiteral("Recebendo %d de %d digitais selecionados. Segunda tentativa."),
    QStringLiteral("Recebendo %d de %d digitais selecionados. Terceira tentativa."),
    QStringLiteral("Recebendo %d de %d digitais selecionados. Quarta tentativa."),
};
// The three %s are filled by templateCorrompida with the registration, the quoted letter and the
// translated Master or Normal. "\r" breaks the line in the message box.
inline const QString kTemplateCorrompida = QStringLiteral(
    "Template da matrícula %s %s %s está corrompida.Recadastre a digital.\rVerifique se existem mais "
    "digitais corrompidas utilizando o gerenciador de banco de dados no menu \"Gerenciadores > Banco de Dados\".");
inline const QString kMaster = QStringLiteral("Master");
inline const QString kNormal = QStringLiteral("Normal");
// Shown after a send when the device reported less free space than the number of templates
// selected.
inline const QString kSemEspaco =
    QStringLiteral("Não existe espaço suficiente para estas digitais\rPor favor selecione novamente");
// Ends in a space because the new time, as "hh:mm", is appended after translation.
inline const QString kReagendadoEnvio = QStringLiteral("O envio de biometrias foi reagendado para ");
inline const QString kReagendadoRecebimento = QStringLiteral("O recebimento de biometrias foi reagendado para ");

// Matching store
inline const QString kSemEquipamentoOnline = QStringLiteral(
    "Não há equipamento utilizando o recurso de verificação de digitais em online. Nenhuma digital foi "
    "carregada.");
// The %d is filled with the number at which the limit was reached.
inline const QString kLimiteTemplates = QStringLiteral("Aviso: Limite de templates carregadas atingido ao carregar %d");
inline const QString kFalhaCarga = QStringLiteral("Aviso: Houve falha na carga de templates");
inline const QString kCarregadasTemplates = QStringLiteral("Carregadas %d templates com sucesso");
inline const QString kSemDigitais = QStringLiteral("Aviso: Não há digitais no banco de dados");
inline const QString kNenhumaTemplate = QStringLiteral("Nenhuma template foi carregada");
inline const QString kDigitaisCorrompidas = QStringLiteral(
    "Aviso: Existem digitais corrompidas em seu banco de dados. Utilize o gerenciador de banco de dados para "
    "realizar a verificação.");
inline const QString kAlgunsSemVerificacao = QStringLiteral(
    "Alguns equipamentos não estão com o recurso de verificação de digitais em online habilitado.");

// The corrupt-template notice, translated and filled: the registration, the
// letter (between double quotes) and "Master" or "Normal".
QString templateCorrompida(const QString &matricula, const QString &letra, bool master);
// Letter 0..9 as shown: "A" … "J".
QString letraDedo(int dedo);

} // namespace q9::biometrics::texts
