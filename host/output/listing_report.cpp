// Listing and HTML forms of the procedures' tables.
#include "host/output/listing_report.h"

#include <algorithm>
#include <fstream>
#include <ostream>

#include "host/platform/file_text.h"

namespace host {

ReportTable copyTable(const ProcTable& table) {
  ReportTable copy;
  copy.title = table.title != nullptr ? table.title : "";
  for (int32_t c = 0; c < table.columnCount; ++c) {
    copy.headers.emplace_back(table.headers[c] != nullptr ? table.headers[c] : "");
    copy.numeric.push_back(table.numericColumns != nullptr && table.numericColumns[c] != 0);
  }
  for (int64_t r = 0; r < table.rowCount; ++r) {
    std::vector<std::string> row;
    for (int32_t c = 0; c < table.columnCount; ++c) {
      const char* cell = table.cells[r * table.columnCount + c];
      row.emplace_back(cell != nullptr ? cell : "");
    }
    copy.rows.push_back(std::move(row));
  }
  return copy;
}

namespace {

bool headed(const ReportTable& table) {
  return std::any_of(table.headers.begin(), table.headers.end(),
                     [](const std::string& header) { return !header.empty(); });
}

}  // namespace

void writeListingTable(const ReportTable& table, std::ostream& out) {
  const size_t columns = table.headers.size();
  std::vector<size_t> widths(columns, 0);
  for (size_t c = 0; c < columns; ++c) {
    widths[c] = table.headers[c].size();
    for (const auto& row : table.rows) widths[c] = std::max(widths[c], row[c].size());
  }
  size_t total = 0;
  for (size_t w : widths) total += w + 2;
  total = total >= 2 ? total - 2 : 0;
  auto centred = [&](const std::string& text) {
    out << std::string(text.size() < total ? (total - text.size()) / 2 : 0, ' ') << text << '\n';
  };
  out << '\n';
  if (!table.programTitle.empty()) centred(table.programTitle);
  if (!table.byGroup.empty()) centred(byGroupLine(table.byGroup));
  centred(table.title);
  out << '\n';
  auto cell = [&](const std::string& text, size_t c, bool right) {
    if (c > 0) out << "  ";
    const std::string pad(widths[c] - text.size(), ' ');
    out << (right ? pad + text : text + (c + 1 < columns ? pad : ""));
  };
  // A table without column headers (a list of labelled values) has no header lines.
  if (headed(table)) {
    for (size_t c = 0; c < columns; ++c) cell(table.headers[c], c, table.numeric[c]);
    out << '\n';
    for (size_t c = 0; c < columns; ++c) {
      if (c > 0) out << "  ";
      out << std::string(widths[c], '-');
    }
    out << '\n';
  }
  for (const auto& row : table.rows) {
    for (size_t c = 0; c < columns; ++c) cell(row[c], c, table.numeric[c]);
    out << '\n';
  }
  if (!table.footnote.empty()) out << '\n' << table.footnote << '\n';
}

void writeListingHeading(int32_t level, const std::string& text, std::ostream& out) {
  out << '\n' << text << '\n';
  if (level > 1) out << std::string(text.size(), '=') << '\n';
}

std::string htmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

std::string byGroupLine(const std::string& byGroup) { return "BY group: " + byGroup; }

void Report::add(ReportTable table) {
  if (sections_.empty()) beginStep("");
  sections_.back().items.push_back({std::move(table), false, {}, 0});
}

void Report::addHeading(int32_t level, std::string text) {
  if (sections_.empty()) beginStep("");
  ReportTable heading;
  heading.title = std::move(text);
  Item item{std::move(heading), false, {}, level};
  sections_.back().items.push_back(std::move(item));
}

void Report::addFigure(std::string title, std::string svg, std::string byGroup) {
  if (sections_.empty()) beginStep("");
  ReportTable caption;
  caption.title = std::move(title);
  caption.byGroup = std::move(byGroup);
  sections_.back().items.push_back({std::move(caption), true, std::move(svg), 0});
}

bool Report::writeHtml(const std::filesystem::path& file, std::string& message) const {
  std::ofstream out(file);
  if (!out) {
    message = "the HTML report " + file.string() + " cannot be written" + unwritableReason(file);
    return false;
  }
  writeHtml(out);
  out.close();
  if (!out) {
    message = "the HTML report " + file.string() + " could not be written completely";
    return false;
  }
  return true;
}

void Report::writeHtml(std::ostream& out) const {
  // A number's cell does not wrap: 8.99206e-10 would break at its minus sign and read as two
  // numbers in a table squeezed to the window. A table's caption stays on one line from the
  // table's left edge, past a narrow table's right edge if it is longer, without widening the
  // table's columns to its length (its width is contained).
  out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Tidemark report</title>\n"
         "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
         "div.table{margin:1em 0;overflow-x:auto}"
         "td,th{border:1px solid #999;padding:2px 8px}td.n{text-align:right;white-space:nowrap}"
         "caption{font-weight:bold;text-align:left;white-space:nowrap;contain:inline-size}"
         "figure{margin:1.5em 0 1em}"
         "figcaption{font-weight:bold;margin-bottom:.3em}figure svg{max-width:100%;height:auto}"
         "</style></head><body>\n";
  if (!title_.empty()) out << "<h1>" << htmlEscape(title_) << "</h1>\n";
  // The sections are numbered in order for the contents' links.
  const bool linked = contents_ && sections_.size() > 1;
  const auto anchor = [](size_t s) { return "section-" + std::to_string(s + 1); };
  if (linked) {
    out << "<nav><h2>Contents</h2><ol>\n";
    for (size_t s = 0; s < sections_.size(); ++s)
      out << "<li><a href=\"#" << anchor(s) << "\">" << htmlEscape(sections_[s].heading)
          << "</a></li>\n";
    out << "</ol></nav>\n";
  }
  for (size_t s = 0; s < sections_.size(); ++s) {
    const Section& section = sections_[s];
    if (linked)
      out << "<h2 id=\"" << anchor(s) << "\">" << htmlEscape(section.heading) << "</h2>\n";
    else if (!section.heading.empty())
      out << "<h2>" << htmlEscape(section.heading) << "</h2>\n";
    std::string shownTitle;  // the program title last shown in this section
    for (const Item& item : section.items) {
      const ReportTable& table = item.table;
      if (item.heading > 0) {
        const char* tag = item.heading == 1 ? "h3" : "h4";
        out << '<' << tag << '>' << htmlEscape(table.title) << "</" << tag << ">\n";
        continue;
      }
      // A table or graph of a BY group names its group above it, below the program's title.
      const std::string byLine =
          table.byGroup.empty()
              ? std::string()
              : "<p class=\"by\">" + htmlEscape(byGroupLine(table.byGroup)) + "</p>\n";
      // A graph's caption heads it, as a table's caption does, inside the figure: below it, it
      // would read as the heading of what follows. A graph wider than the page shrinks to it
      // (the style above) rather than being cut at the window's edge.
      if (item.figure) {
        out << byLine << "<figure>\n<figcaption>" << htmlEscape(table.title) << "</figcaption>\n"
            << item.svg << "</figure>\n";
        continue;
      }
      // The program's title heads the tables of a step once, and again only where it changes:
      // above every table, as a listing's pages have it, it would read as the heading of each.
      if (!table.programTitle.empty() && table.programTitle != shownTitle)
        out << "<h3>" << htmlEscape(table.programTitle) << "</h3>\n";
      shownTitle = table.programTitle;
      out << byLine;
      // A table wider than the window (a covariance matrix of many parameters, say) scrolls in
      // its own box (the style above) instead of widening the whole page. Its caption starts at
      // its left edge, where the reader's view of it starts: centred over the whole width it
      // would sit out of view.
      out << "<div class=\"table\"><table><caption>" << htmlEscape(table.title) << "</caption>\n";
      // A column's template is named on its header; the cells of a "rowname" column head
      // their rows.
      const auto templateOf = [&](size_t c) -> const std::string& {
        static const std::string none;
        return c < table.columnTemplates.size() ? table.columnTemplates[c] : none;
      };
      if (headed(table)) {
        out << "<tr>";
        for (size_t c = 0; c < table.headers.size(); ++c) {
          const std::string& role = templateOf(c);
          out << (role.empty() ? "<th>" : "<th data-template=\"" + htmlEscape(role) + "\">")
              << htmlEscape(table.headers[c]) << "</th>";
        }
        out << "</tr>\n";
      }
      for (const auto& row : table.rows) {
        out << "<tr>";
        for (size_t c = 0; c < row.size(); ++c) {
          if (templateOf(c) == "rowname") {
            out << "<th scope=\"row\">" << htmlEscape(row[c]) << "</th>";
            continue;
          }
          out << (table.numeric[c] ? "<td class=\"n\">" : "<td>") << htmlEscape(row[c]) << "</td>";
        }
        out << "</tr>\n";
      }
      out << "</table></div>\n";
      if (!table.footnote.empty()) out << "<p>" << htmlEscape(table.footnote) << "</p>\n";
    }
  }
  out << "</body></html>\n";
}

}  // namespace host
