# The limits of each fuzz target's inputs, for scripts/fuzz and scripts/fuzz_long (sourced).

# The longest input each target is given: documents need room, names and numbers little.
max_len() {
  case "$1" in
    spec_documents | selection_lists) echo 16384 ;;
    data_sets | custom_intervals | xmlis_store | item_store) echo 4096 ;;
    score_store) echo 8192 ;;  # a model record with one record of every family is 4 KiB
    drav_steps | ssm_steps) echo 4096 ;;  # the longest example program's steps are 1.5 KiB
    program_executor) echo 1024 ;;
    *) echo 512 ;;
  esac
}

# The seconds an input may take. A whole step with a fit of many parameters and a large state
# takes seconds under the sanitizers (the slowest input found takes 15 s, 26 s on a loaded
# machine): a step gets a minute, and only an input past it is a finding.
input_timeout() {
  case "$1" in
    drav_steps | ssm_steps) echo 60 ;;
    *) echo 20 ;;
  esac
}
