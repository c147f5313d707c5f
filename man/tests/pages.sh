# What the tests read out of a man page (mdoc), sourced by them. Each
# function prints one item a line.

# The page as plain text in one very wide column, so that no line of the
# synopsis is broken.
page_text() {
  mandoc -T ascii -O width=1000 "$1" | sed 's/.\x08//g'
}

# The lines of the SYNOPSIS as rendered, " | " written "|" as --help writes
# the choices of an option: "kestrl4 list DIR [--format text|csv|json] ...".
page_synopsis() {
  page_text "$1" | sed -n '/^SYNOPSIS$/,/^[A-Z]/{/^ /p}' | sed 's/^ *//; s/ | /|/g'
}

# The subsections of section $2 (.Ss NAME ...): the first word of each.
page_subsections() {
  awk -v section="$2" '
    /^\.Sh / { sub(/^\.Sh /, ""); inside = ($0 == section); next }
    inside && /^\.Ss / { print $2 }
  ' "$1"
}

# The options of the list entries of section $2 (or of its subsection $3):
# ".It Fl -format Ar F" as "--format F", ".It Fl -force" as "--force".
page_options() {
  awk -v section="$2" -v subsection="${3-}" '
    /^\.Sh / { sub(/^\.Sh /, ""); inside = ($0 == section); sub_name = ""; next }
    /^\.Ss / { sub_name = $2; next }
    inside && sub_name == subsection && /^\.It Fl / {
      option = "-" $3
      if ($4 == "Ar") option = option " " $5
      print option
    }
  ' "$1"
}

# The choices the synopsis gives option $2 in the line of command $3
# ("kestrl4 list ... [--format text|csv|json]"), one a line.
page_choices() {
  page_synopsis "$1" | awk -v option="$2" -v command="$3" '
    $2 == command {
      for (i = 3; i < NF; ++i) {
        if ($i == "[" option) {
          value = $(i + 1)
          sub(/\]$/, "", value)
          if (value ~ /\|/) { n = split(value, choices, "|"); for (k = 1; k <= n; ++k) print choices[k] }
        }
      }
    }
  '
}

# The keys of the list entries of subsection $3 of section $2 that name
# keys (".It Cm Enter , A" as "Enter" and "A"; "\&?" as "?").
page_keys() {
  awk -v section="$2" -v subsection="$3" '
    /^\.Sh / { sub(/^\.Sh /, ""); inside = ($0 == section); sub_name = ""; next }
    /^\.Ss / { sub_name = $2; next }
    inside && sub_name == subsection && /^\.It Cm / {
      for (i = 3; i <= NF; ++i) {
        if ($i == ",") continue
        key = $i
        sub(/^\\&/, "", key)
        print key
      }
    }
  ' "$1"
}
