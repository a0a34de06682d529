// The tolvane tool: telling the kind of a remote-control binary from its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class binary_kind { status_typed, command_typed, unknown };

// Tells the kind of a binary from its bytes: a status-typed container (29 directory entries
// whose present offsets ascend inside the file), or a command-typed binary whose "irda" magic
// sits where the layout of sub_cate 1 or 2 puts it. sub_cate receives 1 or 2 for command-typed.
binary_kind guess_kind(const std::vector<uint8_t>& bytes, uint8_t& sub_cate);

// What a file that is no binary is, when its bytes tell: "it is empty", "it is a JSON
// description of a binary; tolvane compile makes the binary from it", "it is a remote card",
// "it is a capture of durations (...)", "it is a lircd.conf; ...". Empty when they do not tell.
std::string what_file_is(const std::vector<uint8_t>& bytes);

}  // namespace cli
