// The output of `tidemark run`: every table a procedure writes goes to the text listing (a
// title, aligned columns: numbers right-aligned, texts left-aligned) and to the HTML report,
// which also holds the step's graphs as inline SVG figures.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "tidemark/host/procedure_abi.h"

namespace host {

struct ReportTable {
  std::string programTitle;  // the TITLE statement's text, or empty
  std::string byGroup;       // the BY group the table belongs to ("x=1 y=a"), or empty
  std::string title;
  std::vector<std::string> headers;
  std::vector<bool> numeric;
  std::vector<std::vector<std::string>> rows;
  // The output object's name and its columns' names (tables a procedure writes; empty for
  // tables copied from elsewhere), so that callers can find a table and a column by name.
  std::string name;
  std::vector<std::string> columnNames;
  // Each column's template (its role in the table; empty for none), beside columnNames: a
  // "rowname" column holds the rows' labels.
  std::vector<std::string> columnTemplates;
  std::string templateName;
  std::string footnote;  // a line shown below the rows, or empty
};

ReportTable copyTable(const ProcTable& table);
void writeListingTable(const ReportTable& table, std::ostream& out);
// A heading of the listing: level 1 (the procedure's opening text) alone on its line, level 2
// (an output group) underlined.
void writeListingHeading(int32_t level, const std::string& text, std::ostream& out);

class Report {
 public:
  void beginStep(const std::string& heading) { sections_.push_back({heading, {}}); }
  // The report's own heading above its sections, and with `contents` a list of the sections
  // linked to each (written when there are several); neither by default.
  void setTitle(std::string title) { title_ = std::move(title); }
  void setContents(bool contents) { contents_ = contents; }
  void add(ReportTable table);
  // A heading before the items that follow: level 1 the procedure's, level 2 a group's.
  void addHeading(int32_t level, std::string text);
  // A graph: its title and its SVG document, placed inline after the tables before it; with
  // the BY group it belongs to, or "".
  void addFigure(std::string title, std::string svg, std::string byGroup = {});
  bool writeHtml(const std::filesystem::path& file, std::string& message) const;
  void writeHtml(std::ostream& out) const;

 private:
  struct Item {
    ReportTable table;
    bool figure = false;
    std::string svg;
    int32_t heading = 0;  // a heading of this level (its text is the table's title)
  };
  struct Section {
    std::string heading;
    std::vector<Item> items;
  };
  std::vector<Section> sections_;
  std::string title_;
  bool contents_ = false;
};

std::string htmlEscape(const std::string& text);
// The line that names a table's BY group: "BY group: x=1 y=a".
std::string byGroupLine(const std::string& byGroup);

}  // namespace host
