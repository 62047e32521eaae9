/*
 * Holds the SQL script that builds the sandbox's schema, as one string literal. The sandbox's
 * guardian writes it to a file in its temporary directory and gives that file to the server as its
 * init file.
 */
#include "sampleschema.hpp"

namespace tolqsh {

const char* sampleSchemaSql() {
    // The order matters because of the foreign keys: customers and products come before orders and
    // order_items, both as tables and as rows. The database name is spelled out throughout and
    // must match SANDBOX_SCHEMA. CREATE DATABASE has no IF NOT EXISTS, so the script expects a
    // server without that schema. For checking the view: order 1 totals 2 * 6.50 + 1 * 12.00 =
    // 25.00.
    return R"(SET NAMES utf8mb4;
CREATE DATABASE sample DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE sample.customers (
  id INT NOT NULL PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  city VARCHAR(100),
  email VARCHAR(200),
  UNIQUE KEY customers_email (email)
);
CREATE TABLE sample.products (
  id INT NOT NULL PRIMARY KEY,
  name VARCHAR(100) NOT NULL,
  price DECIMAL(10,2) NOT NULL
);
CREATE TABLE sample.orders (
  id INT NOT NULL PRIMARY KEY,
  customer_id INT NOT NULL,
  ordered_at DATETIME NOT NULL,
  note VARCHAR(200),
  CONSTRAINT orders_customer FOREIGN KEY (customer_id) REFERENCES sample.customers (id)
);
CREATE TABLE sample.order_items (
  order_id INT NOT NULL,
  product_id INT NOT NULL,
  quantity INT NOT NULL DEFAULT 1,
  PRIMARY KEY (order_id, product_id),
  CONSTRAINT order_items_order FOREIGN KEY (order_id) REFERENCES sample.orders (id) ON DELETE CASCADE,
  CONSTRAINT order_items_product FOREIGN KEY (product_id) REFERENCES sample.products (id)
);
INSERT INTO sample.customers VALUES
  (1, 'Zoë Ångström', 'Malmö', 'zoe@example.org'),
  (2, 'Łukasz Żółć', 'Gdańsk', NULL),
  (3, 'José Müller', 'Zürich', 'jose@example.org'),
  (4, '山田 太郎', '東京', NULL);
INSERT INTO sample.products VALUES
  (1, 'Crème brûlée', 6.50),
  (2, 'Smørrebrød', 9.75),
  (3, 'Käsespätzle', 12.00);
INSERT INTO sample.orders VALUES
  (1, 1, '2024-03-01 12:30:00', 'bitte schnell'),
  (2, 3, '2024-03-02 18:05:00', NULL),
  (3, 4, '2024-03-03 09:15:00', 'お急ぎ');
INSERT INTO sample.order_items VALUES (1, 1, 2), (1, 3, 1), (2, 2, 4), (3, 1, 1), (3, 2, 1);
CREATE SQL SECURITY INVOKER VIEW sample.order_totals AS
  SELECT o.id AS order_id, c.name AS customer, SUM(i.quantity * p.price) AS total
  FROM sample.orders o
  JOIN sample.customers c ON c.id = o.customer_id
  JOIN sample.order_items i ON i.order_id = o.id
  JOIN sample.products p ON p.id = i.product_id
  GROUP BY o.id, c.name;
)";
}

} // namespace tolqsh
