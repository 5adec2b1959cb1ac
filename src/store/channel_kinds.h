#pragma once

#include <QVariant>
#include <cstring>
#include <functional>
#include <span>

#include "store/config_store.h"
#include "store/device_codes.h"

namespace orvet {

// A value a new row of a kind takes, by field name: a number, or a text where `text` is given.
struct NewRowValue {
    const char16_t* field;
    int number = 0;
    const char* text = nullptr;  // UTF-8

    QVariant value() const { return text ? QVariant(QString::fromUtf8(text)) : QVariant(number); }
};

// What a kind's channels tell the dispatch database (the export's Channels flags).
struct ExportFlags {
    bool archives = false;         // needmain and needshort follow the USPD's archives
    bool mainAlways = false;       // needmain 1 (else 0 unless `archives`)
    bool current = false;          // needcurrent 1
    bool currentDiscrete = false;  // needcurrdiskret 1
    bool timeCurrent = false;      // writes needtimecurr 1
    bool unit = false;             // writes id_units from u_measure
};

// How a field of a kind is shown to the user (in the report, beside its caption).
enum class FieldShow : char {
    Value,           // as stored
    YesNo,           // a 0/1 flag as "Да" or "Нет"
    Unit,            // the unit's short name
    Conversion,      // the conversion's name
    CallbackEvents,  // "0 --> 1", "1 --> 0" or "Все"
};

// A field of a kind that its editor shows and its report lists, with its caption (UTF-8).
struct KindField {
    const char* field;
    const char* caption;
    FieldShow show = FieldShow::Value;
};

// One kind of channel, as every part of the program knows it: its dataset in the
// configuration store, its table and key, the field holding its 0-based position, the letter
// of its type_num ("G1", "G2", ...), its title, its templates in NChannels, the module lists
// and the module type's count of it, the values of a new row, its export flags and the fields
// of its own that its editor shows, in the order its report lists them.
struct ChannelKind {
    QueryDataset ConfigStore::*dataset;
    // The module type's count of channels of the kind; none for the on-board kinds, whose
    // rows belong to no module.
    const char* countColumn;
    const char* table;
    const char* key;
    const char* position;
    const char* letter;
    const char* title;  // UTF-8: "Аналоговые входы"
    // NChannels.t_channel of its templates, and the template list that offers them for the
    // current row's module type (the board's type for the on-board kinds).
    int templateKind;
    QueryDataset ConfigStore::*templates;
    bool describedTemplates;  // the template list also reads each template's description
    // The current USPD's modules that have channels of the kind; none on the board.
    QueryDataset ConfigStore::*modules;
    std::span<const NewRowValue> newRow;
    ExportFlags exportFlags;
    std::span<const KindField> fields;
    // The fields the configuration image cannot do without: the compiler stops at a row that
    // leaves one of them empty.
    std::span<const char* const> required = {};

    bool onboard() const { return countColumn == nullptr; }
    // Whether the kind has field `field` of its own (see `fields`).
    bool has(const char* field) const {
        for (const KindField& own : fields) {
            if (std::strcmp(own.field, field) == 0)
                return true;
        }
        return false;
    }
    QString titleText() const { return QString::fromUtf8(title); }
    // The caption of field `field` of the kind; empty when the kind has no such field.
    QString caption(const char* field) const {
        for (const KindField& own : fields) {
            if (std::strcmp(own.field, field) == 0)
                return QString::fromUtf8(own.caption);
        }
        return {};
    }
};

inline constexpr KindField kArchivedField{"archive", "Архивируемый", FieldShow::YesNo};
inline constexpr KindField kCallbackField{"callback", "Обратный вызов", FieldShow::YesNo};
inline constexpr KindField kUnitField{"u_measure", "Единицы измерения", FieldShow::Unit};
inline constexpr KindField kCorrectionField{"coef_corr", "Коэффициент коррекции"};

inline constexpr KindField kDiscreteInputFields[] = {
    kArchivedField,
    {"invers", "Инверсия", FieldShow::YesNo},
    kCallbackField,
    {"cbevent", "События обратного вызова", FieldShow::CallbackEvents}};
inline constexpr KindField kOnboardInputFields[] = {
    kArchivedField,
    {"invers", "Инверсия", FieldShow::YesNo},
    kCallbackField,
    {"cbevent", "События обратного вызова", FieldShow::CallbackEvents},
    {"jingle_time", "Время дребезга (мс)"}};
inline constexpr KindField kOutputFields[] = {kArchivedField};
inline constexpr KindField kKbhaFields[] = {kUnitField};
inline constexpr KindField kAnalogFields[] = {kArchivedField,
                                              kUnitField,
                                              {"t_transf", "Преобразование", FieldShow::Conversion},
                                              {"min_code", "Минимум кода"},
                                              {"max_code", "Максимум кода"},
                                              {"min_value", "Минимум величины"},
                                              {"max_value", "Максимум величины"},
                                              {"emerg_val", "Аварийное значение"},
                                              {"st_filter", "Фильтрация", FieldShow::YesNo},
                                              {"W", "Вес"},
                                              kCorrectionField,
                                              kCallbackField,
                                              {"hi_lim", "Предельное значение: верхнее"},
                                              {"lo_lim", "Предельное значение: нижнее"}};
inline constexpr KindField kCountingFields[] = {kUnitField, kCorrectionField};

inline constexpr const char* kAnalogRequired[] = {"emerg_val", "coef_corr", "act_corr"};
inline constexpr const char* kCountingRequired[] = {"n_channel", "act_corr", "coef_corr"};

inline constexpr NewRowValue kAnalogNewRow[] = {
    {u"archive", 0},   {u"emerg_val", -1}, {u"name", 0, "Аналоговый вход УСО"},
    {u"id_device", 0}, {u"t_device", 0},   {u"t_transf", 0},
    {u"u_measure", 0}, {u"n_channel", 0},  {u"min_value", 0},
    {u"max_value", 0}, {u"min_code", 4},   {u"max_code", 20},
    {u"st_filter", 0}, {u"coef_corr", 0},  {u"act_corr", 0},
    {u"callback", 0},  {u"W", 90},         {u"hi_lim", 0},
    {u"lo_lim", 0}};
inline constexpr NewRowValue kDiscreteInputNewRow[] = {
    {u"archive", 0},   {u"name", 0, "Дискретный вход УСО"},
    {u"id_device", 0}, {u"t_device", 0},
    {u"n_channel", 0}, {u"invers", 0},
    {u"callback", 0},  {u"cbevent", 3}};
inline constexpr NewRowValue kDiscreteOutputNewRow[] = {{u"archive", 0},
                                                        {u"name", 0, "Дискретный выход УСО"},
                                                        {u"id_device", 0},
                                                        {u"t_device", 0},
                                                        {u"n_channel", 0}};
inline constexpr NewRowValue kOnboardInputNewRow[] = {
    {u"archive", 0},      {u"name", 0, "Дискретный вход"},
    {u"id_device", 0},    {u"t_device", kBoardType},
    {u"n_channel", 0},    {u"invers", 0},
    {u"num_iface", -1},   {u"numdevice", -1},
    {u"callback", 0},     {u"cbevent", 3},
    {u"jingle_time", 100}};
inline constexpr NewRowValue kOnboardOutputNewRow[] = {
    {u"archive", 0},   {u"name", 0, "Дискретный выход"},
    {u"id_device", 0}, {u"t_device", kBoardType},
    {u"n_channel", 0}, {u"num_iface", -1},
    {u"numdevice", -1}};
inline constexpr NewRowValue kCountingNewRow[] = {{u"name", 0, "Счетный вход УСО"},
                                                  {u"id_device", 0},
                                                  {u"t_device", 0},
                                                  {u"u_measure", 0},
                                                  {u"n_channel", 0},
                                                  {u"coef_corr", 0},
                                                  {u"act_corr", 0}};
inline constexpr NewRowValue kKbhaNewRow[] = {{u"name", 0, "КВНА"},
                                              {u"id_device", 0},
                                              {u"t_device", 0},
                                              {u"u_measure", 0},
                                              {u"n_channel", 0}};

// Discrete channels tell the dispatch database their current state only.
inline constexpr ExportFlags kDiscreteExport{.currentDiscrete = true};

inline constexpr ChannelKind kOnboardInputs{&ConfigStore::tblSpecEmDChannel,
                                            nullptr,
                                            "SpecEmDChannel",
                                            "id_dchannel",
                                            "id_dchannel_p",
                                            "K",
                                            "Встроенные дискретные входы",
                                            2,
                                            &ConfigStore::DNEmDChannel,
                                            false,
                                            nullptr,
                                            kOnboardInputNewRow,
                                            kDiscreteExport,
                                            kOnboardInputFields};
inline constexpr ChannelKind kOnboardOutputs{&ConfigStore::tblSpecEmDOChannel,
                                             nullptr,
                                             "SpecEmDOChannel",
                                             "id_dochannel",
                                             "id_dochannel_p",
                                             "R",
                                             "Встроенные дискретные выходы",
                                             4,
                                             &ConfigStore::DNEmDOChannel,
                                             false,
                                             nullptr,
                                             kOnboardOutputNewRow,
                                             kDiscreteExport,
                                             kOutputFields};
inline constexpr ChannelKind kDiscreteInputs{&ConfigStore::tblSpecDChannel,
                                             "col_dchannel",
                                             "SpecDChannel",
                                             "id_dchannel",
                                             "id_dchannel_p",
                                             "E",
                                             "Дискретные входы",
                                             2,
                                             &ConfigStore::DNDChannel,
                                             false,
                                             &ConfigStore::DDDevice,
                                             kDiscreteInputNewRow,
                                             kDiscreteExport,
                                             kDiscreteInputFields};
inline constexpr ChannelKind kDiscreteOutputs{&ConfigStore::tblSpecDOChannel,
                                              "col_dochannel",
                                              "SpecDOChannel",
                                              "id_dochannel",
                                              "id_dochannel_p",
                                              "L",
                                              "Дискретные выходы",
                                              4,
                                              &ConfigStore::DNDOChannel,
                                              false,
                                              &ConfigStore::DDODevice,
                                              kDiscreteOutputNewRow,
                                              kDiscreteExport,
                                              kOutputFields};
inline constexpr ChannelKind kKbhaChannels{&ConfigStore::tblSpecKBHA,
                                           "col_kvna",
                                           "SpecKBHA",
                                           "id_kvna",
                                           "id_kvna_p",
                                           "B",
                                           "Каналы КВНА",
                                           3,
                                           &ConfigStore::DNKBHA,
                                           true,
                                           &ConfigStore::DKBHADevice,
                                           kKbhaNewRow,
                                           {.mainAlways = true, .unit = true},
                                           kKbhaFields};
inline constexpr ChannelKind kAnalogInputs{&ConfigStore::tblSpecAChannel,
                                           "col_achannel",
                                           "SpecAChannel",
                                           "id_achannel",
                                           "id_achannel_p",
                                           "G",
                                           "Аналоговые входы",
                                           1,
                                           &ConfigStore::DNAChannel,
                                           true,
                                           &ConfigStore::DADevice,
                                           kAnalogNewRow,
                                           {.archives = true, .current = true, .unit = true},
                                           kAnalogFields,
                                           kAnalogRequired};
inline constexpr ChannelKind kCountingInputs{&ConfigStore::tblSpecNIChannel,
                                             "col_nichannel",
                                             "SpecNIChannel",
                                             "id_nichannel",
                                             "id_nichannel_p",
                                             "C",
                                             "Счётные входы",
                                             5,
                                             &ConfigStore::DNNIChannel,
                                             true,
                                             &ConfigStore::DNIDevice,
                                             kCountingNewRow,
                                             {.archives = true, .timeCurrent = true, .unit = true},
                                             kCountingFields,
                                             kCountingRequired};

// Every kind, in the order the configuration image holds them.
inline constexpr const ChannelKind* kChannelKinds[] = {
    &kOnboardInputs, &kDiscreteInputs, &kOnboardOutputs, &kDiscreteOutputs,
    &kKbhaChannels,  &kAnalogInputs,   &kCountingInputs};

// The type_num of the channel at 0-based `position` of `kind`: its letter and position + 1.
QString channelNumber(const ChannelKind& kind, int position);

// Numbers the current USPD's channels of `kind` densely ("Сжать группу каналов"): stores a row
// of the kind's list still being added or edited, reopens the list from the store (with the
// rows others have stored meanwhile), then gives each stored row, in
// ascending key, its position from 0 and its type_num, posting each row whose numbers change;
// `eachRow` (if given) runs on every renumbered row after its post. The writes are one transaction
// and touch no other table; on a failure none of them stays (unless an enclosing transaction
// commits them) and the list is read again. Ends on the first row, with the list's display
// suspended meanwhile. Throws StoreError.
void compressChannels(ConfigStore& data, const ChannelKind& kind,
                      const std::function<void(Dataset&)>& eachRow = {});

}  // namespace orvet
