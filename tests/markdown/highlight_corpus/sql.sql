-- Monthly revenue per customer segment
CREATE TABLE IF NOT EXISTS orders (
    id          BIGSERIAL PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers(id) ON DELETE CASCADE,
    total       NUMERIC(10, 2) DEFAULT 0.00,
    status      VARCHAR(16) CHECK (status IN ('new', 'paid', 'shipped')),
    created_at  TIMESTAMP WITH TIME ZONE DEFAULT now()
);

CREATE INDEX idx_orders_customer ON orders (customer_id, created_at DESC);

WITH monthly AS (
    SELECT c.segment,
           date_trunc('month', o.created_at) AS month,
           SUM(o.total) AS revenue,
           COUNT(DISTINCT o.customer_id) AS buyers
    FROM orders o
    JOIN customers c ON c.id = o.customer_id
    WHERE o.status <> 'new'
      AND o.created_at >= CURRENT_DATE - INTERVAL '12 months'
    GROUP BY 1, 2
)
SELECT segment,
       month,
       revenue,
       ROUND(revenue / NULLIF(buyers, 0), 2) AS per_buyer,
       LAG(revenue) OVER (PARTITION BY segment ORDER BY month) AS previous
FROM monthly
ORDER BY segment, month
LIMIT 100;

UPDATE orders SET status = 'shipped' WHERE id = 42 AND total > 10.5;
INSERT INTO audit (action, payload) VALUES ('ship', '{"id": 42}');
DELETE FROM sessions WHERE expires_at < now() - 1 * INTERVAL '1 day';
/* cleanup done */
BEGIN; COMMIT;
