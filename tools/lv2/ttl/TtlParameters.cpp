// tarsk-lv2-ttl TEMPLATE OUT: the instrument's TTL, the template followed by
// every parameter of the song language's key table (song/ParameterTable.h)
// as an lv2:Parameter the plugin reads and writes. Run by the build, so the
// TTL, the song parser and the song-text writer share one table.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "song/ParameterTable.h"

namespace {

// Prefix of every parameter URI written below; it equals the part of kTarskProgramUri and
// kTarskSaveUri in tools/lv2/TarskUris.h before their names, so "program" and "save" here name the
// same URIs the plugin uses.
constexpr char kBase[] = "urn:tarsk:synth#";
// Upper bound of the program parameter, which runs from 0 to this with default 0.
constexpr int kMaxProgram = 127;

// Makes a Turtle string literal; the text goes between the quotes as it is.
std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Writes one Turtle subject block: each property ends with " ;" and the block ends with " ." and a
// blank line, so blocks can follow one another.
void parameter(std::ostream& out, const std::string& name, const std::string& label, int minimum,
               int maximum, int defaultValue, const std::vector<song::Choice>& choices) {
    out << "<" << kBase << name << ">\n"
        << "\ta lv2:Parameter ;\n"
        << "\trdfs:label " << quoted(label) << " ;\n"
        << "\trdfs:range atom:Int ;\n"
        << "\tlv2:default " << defaultValue << " ;\n"
        << "\tlv2:minimum " << minimum << " ;\n"
        << "\tlv2:maximum " << maximum;
    // The first choice opens lv2:scalePoint after a " ;", and each later one joins it with " , ".
    // Two choices give "lv2:scalePoint [ ... ] , [ ... ]". With no choices the block ends right
    // after lv2:maximum.
    for (size_t i = 0; i < choices.size(); ++i) {
        out << (i == 0 ? " ;\n\tlv2:scalePoint " : " , ") << "[ rdfs:label "
            << quoted(choices[i].name) << " ; rdf:value " << choices[i].value << " ]";
    }
    out << " .\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tarsk-lv2-ttl TEMPLATE.ttl OUT.ttl\n";
        // Exit 2 for wrong usage; read and write failures exit 1.
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "tarsk-lv2-ttl: cannot read '" << argv[1] << "'\n";
        return 1;
    }
    std::ostringstream out;
    // The template is copied byte for byte, so its prefixes and plugin block come before the
    // generated parameters.
    out << in.rdbuf();
    out << "\n# Generated from the song language's key table: one parameter per byte of\n"
        << "# the edited program's patch and of the globals, values as the song image\n"
        << "# stores them.\n\n";
    // The program parameter is written first and has no scale points; the table's parameters
    // follow in table order.
    parameter(out, "program", "program", 0, kMaxProgram, 0, {});
    for (const song::Parameter& p : song::parameterTable()) {
        parameter(out, p.name, p.label, p.minimum, p.maximum, p.defaultValue, p.choices);
    }
    // One list serves both properties. The save path is added to the writable list only.
    std::string list = std::string("<") + kBase + "program>";
    for (const song::Parameter& p : song::parameterTable()) {
        list += " ,\n\t\t<" + std::string(kBase) + p.name + ">";
    }
    out << "<urn:tarsk:synth>\n"
        << "\tpatch:writable <" << kBase << "save> ,\n\t\t" << list << " ;\n"
        << "\tpatch:readable " << list << " .\n";
    // The TTL goes to a ".partial" sibling and is then renamed over OUT, so a failed write leaves
    // the old OUT in place.
    const std::string partial = std::string(argv[2]) + ".partial";
    {
        // Scoped so the stream is closed before the rename.
        std::ofstream file(partial, std::ios::binary);
        file << out.str();
        if (!file.good()) {
            std::cerr << "tarsk-lv2-ttl: cannot write '" << partial << "'\n";
            return 1;
        }
    }
    if (std::rename(partial.c_str(), argv[2]) != 0) {
        std::cerr << "tarsk-lv2-ttl: cannot write '" << argv[2] << "'\n";
        return 1;
    }
    return 0;
}
