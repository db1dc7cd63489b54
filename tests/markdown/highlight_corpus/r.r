# Summarise sales by region
library(dplyr)
library(ggplot2)

sales <- read.csv("data/sales.csv", stringsAsFactors = FALSE)

#' Computes the growth between two periods.
#' @param old numeric vector
#' @param new numeric vector
growth <- function(old, new, pct = TRUE) {
  stopifnot(length(old) == length(new))
  g <- (new - old) / old
  if (pct) g * 100 else g
}

summary_tbl <- sales %>%
  filter(!is.na(amount), year >= 2020L) %>%
  group_by(region, year) %>%
  summarise(total = sum(amount), n = n(), .groups = "drop") %>%
  arrange(desc(total))

for (r in unique(summary_tbl$region)) {
  sub <- summary_tbl[summary_tbl$region == r, ]
  cat(sprintf("%s: %.1f\n", r, mean(sub$total)))
}

x <- c(1.5, 2, NA, Inf, -3e2)
y <- x[!is.na(x) & x > 0]
m <- matrix(1:6, nrow = 2)
lst <- list(a = 1, b = "two", c = NULL)
print(lst[["b"]]); print(m %*% t(m))

p <- ggplot(summary_tbl, aes(x = year, y = total, colour = region)) +
  geom_line(linewidth = 1) +
  labs(title = 'Sales by region')
ggsave("sales.png", p, width = 8, height = 4)
f <- \(v) v^2
sapply(1:3, f)
