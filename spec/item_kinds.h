// The kinds of value an XMLIS item store holds (the type word of a stored value), with the
// element the writer gives each, and the type words of its arrays. The model manager writes item
// stores and the score evaluator reads them back (accepting also the older element names it lists);
// both take the kinds here.
#pragma once

#include <cstdint>
#include <string_view>

enum XmlisItemKind : int32_t {
  kItemInt = 1,               // <INT-NUMBER>: a 32-bit integer
  kItemInt64 = 2,             // <I64-NUMBER>: a 64-bit integer
  kItemReal = 3,              // <REAL-NUMBER>: a double
  kItemString = 4,            // <String>: UTF-16 units
  kItemIntArray = 5,          // <Array type="int">
  kItemInt64Array = 6,        // <Array type="i64">
  kItemRealArray = 7,         // <Array type="real">
  kItemStringArray = 8,       // <Array type="string">: counted names
  kItemSparseInt = 9,         // <SparseArray type="int">: index and 32-bit value pairs
  kItemSparseInt64 = 10,      // sparse 64-bit integers: held and read, not written
  kItemSparseReal = 11,       // <SparseArray type="real">: index and double pairs
  kItemDiagonalMatrix = 12,   // <Matrix>: the diagonal of a square matrix
  kItemSymmetricMatrix = 13,  // <Matrix>: the lower triangle packed row by row
  kItemSparseMatrix = 14,     // <Matrix> with defaults: cells
  kItemCharArray = 15,        // <Array type="char">: bytes
  kItemXml = 16,              // <XML>: UTF-16 text written as CDATA
};

// The type words of <Array type="..."> and <SparseArray type="...">, by the kind each names.
struct XmlisTypeWord {
  std::u16string_view word;
  int32_t kind;
};
inline constexpr XmlisTypeWord kXmlisArrayTypes[] = {
    {u"int", kItemIntArray},       {u"i64", kItemInt64Array}, {u"real", kItemRealArray},
    {u"string", kItemStringArray}, {u"char", kItemCharArray},
};
inline constexpr XmlisTypeWord kXmlisSparseTypes[] = {
    {u"int", kItemSparseInt},
    {u"i64", kItemSparseInt64},
    {u"real", kItemSparseReal},
};

// The type word of an array or sparse kind; empty for any other kind.
constexpr std::u16string_view xisTypeWord(int32_t kind) {
  for (const XmlisTypeWord& row : kXmlisArrayTypes)
    if (row.kind == kind) return row.word;
  for (const XmlisTypeWord& row : kXmlisSparseTypes)
    if (row.kind == kind) return row.word;
  return {};
}

// The group every score document opens with: the names of the dependent variable and the model.
// The manager writes it and the score evaluator reads it, for every kind of score.
inline constexpr std::u16string_view kScoreModelInfoGroup = u"modelInfo";
// Its items: the dependent series, the model's name and its label.
inline constexpr std::u16string_view kScoreDependentItem = u"depVar";
inline constexpr std::u16string_view kScoreModelNameItem = u"modelName";
inline constexpr std::u16string_view kScoreModelLabelItem = u"modelLabel";
