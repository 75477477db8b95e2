# data.table's fread of a CSV file on one thread, timed around the read alone (wall and CPU).
suppressMessages(library(data.table))
setDTthreads(1)
file <- commandArgs(TRUE)[1]
t <- system.time(frame <- fread(file))
cat(sprintf("read %.3f %.3f rows=%d\n", t[["elapsed"]], t[["user.self"]] + t[["sys.self"]],
            nrow(frame)))
