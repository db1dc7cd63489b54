<!DOCTYPE html>
<html lang="en">
<head>
  <meta charset="utf-8">
  <title><?= htmlspecialchars($title) ?></title>
</head>
<body class="<?php echo $dark ? 'dark' : 'light'; ?>">
  <h1>Orders</h1>
  <?php if (empty($orders)): ?>
    <p>No orders yet.</p>
  <?php else: ?>
    <ul>
      <?php foreach ($orders as $order): ?>
        <li data-id="<?= $order->id ?>"><?= $order->title ?> &mdash; <?= number_format($order->total, 2) ?></li>
      <?php endforeach; ?>
    </ul>
  <?php endif; ?>
  <script>
    const count = <?= count($orders) ?>;
    console.log("orders", count);
  </script>
</body>
</html>
